/*
 * Exercises the control that records a hotkey, by clicking its buttons and sending synthetic key
 * presses to an unrelated text field, so a press counts only if the control picks it up on its way
 * there. A table test replays user actions on a fresh view per row and compares state, signals and
 * visible parts. The remaining tests cover displayed text and language, keys being withheld from
 * other widgets, and scan code lookup. Each test builds its platform first, then the localizer
 * that draws on it, then the views. All views take the same simulated hotkey backend, from
 * simHotkeys().
 */
#include "ui/hotkey_recorder_view.h"

#include "platform/sim/sim_hotkey_backend.h"
#include "support/scoped_platform.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// Alt+Space: key 49 with modifier bit 0x800. The expectations below use the same encoding, with
// 0x1000 for Ctrl, 0x200 for Shift and 0x100 for Super, so Ctrl+Alt is 0x1800.
constexpr HotkeyConfiguration kDefault{49, 0x800};
// Compared with the error in full, so a change of the English wording in the control has to be
// made here too.
const QString kMissingModifier =
    QStringLiteral("Include a modifier other than Shift (Ctrl, Alt or Super)");

// Sends a press without a release. The text is what a line edit would insert, so tests that look
// at the field's content must pass it; the others leave it empty.
void sendKey(QObject* target, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0,
             const QString& text = {}) {
    // Only the scan code of the three native values is filled in; the native virtual key and
    // modifiers stay 0. sendEvent delivers before it returns and doesn't take ownership, which is
    // why the event can live on the stack and results can be checked right after.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QCoreApplication::sendEvent(target, &event);
}

// What the user does with the control; key presses go to another window's field, as they
// would to whatever has the focus.
struct Action {
    enum Kind { clickRecord, keyPress, clickReset, hide } kind;
    // Read only for keyPress. The defaults let the click and hide actions be written with a kind
    // alone.
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
Action press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return {Action::keyPress, key, modifiers};
}
constexpr Action kClickRecord{Action::clickRecord};
constexpr Action kClickReset{Action::clickReset};
constexpr Action kHide{Action::hide};

struct Widgets {
    QLabel* keyBox;
    QPushButton* recordButton;
    QPushButton* resetButton;
    QLabel* errorLabel;
};
// Finds the children by object name, so renaming one in the control breaks these tests. findChild
// gives null for a name it can't find, and the view keeps ownership: the pointers must not outlive
// it.
Widgets partsOf(const HotkeyRecorderView& view) {
    return {view.findChild<QLabel*>(QStringLiteral("keyBox")),
            view.findChild<QPushButton*>(QStringLiteral("recordButton")),
            view.findChild<QPushButton*>(QStringLiteral("resetButton")),
            view.findChild<QLabel*>(QStringLiteral("errorLabel"))};
}

TEST(HotkeyRecorderViewTest, Recording) {
    struct Case {
        const char* name;
        HotkeyConfiguration start;
        // The combination already taken elsewhere; empty means there is nothing to conflict with.
        std::optional<HotkeyConfiguration> otherHotkey;
        std::vector<Action> actions;
        // From here on, the state expected after the last action, not after each one.
        bool recording;
        HotkeyConfiguration configuration;
        // Empty means no error, in which case the error line must be hidden and blank.
        std::optional<QString> error;
        // How often configurationChanged must fire. A refused or cancelled recording expects 0.
        int changes;
    };
    const QString conflict = QStringLiteral(
        "This combination is already used by the other hotkey (Ctrl+Alt+T). Choose a different "
        "one");
    // Rows that share a prefix show what the last action adds. A alone is refused and recording
    // continues; a following Shift+Super+A gives key 0 with 0x200 + 0x100 = 0x300, ends recording
    // and signals once. Rows that test reset start from {2, 0x1000}, because the button is hidden
    // while the default is set.
    const std::vector<Case> cases = {
        {"a key without modifier is refused and recording goes on",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_A)},
         true,
         kDefault,
         kMissingModifier,
         0},
        {"then Shift+Super+A is taken and the error goes",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_A), press(Qt::Key_A, Qt::ShiftModifier | Qt::MetaModifier)},
         false,
         {0, 0x300},
         {},
         1},
        {"Escape stops and changes nothing",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_Escape)},
         false,
         kDefault,
         {},
         0},
        {"Shift+Escape too",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_Escape, Qt::ShiftModifier)},
         false,
         kDefault,
         {},
         0},
        {"Escape leaves the error line",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_A), press(Qt::Key_Escape)},
         false,
         kDefault,
         kMissingModifier,
         0},
        {"Shift alone is not enough",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_A, Qt::ShiftModifier)},
         true,
         kDefault,
         kMissingModifier,
         0},
        {"Shift with another modifier is",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier)},
         false,
         {0, 0x1200},
         {},
         1},
        {"the other hotkey is refused by name",
         kDefault,
         HotkeyConfiguration{17, 0x1800},
         {kClickRecord, press(Qt::Key_T, Qt::ControlModifier | Qt::AltModifier)},
         true,
         kDefault,
         conflict,
         0},
        {"a modifier pressed alone only starts a combination",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_Control, Qt::ControlModifier)},
         true,
         kDefault,
         {},
         0},
        {"a keypad key",
         kDefault,
         {},
         {kClickRecord, press(Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier)},
         false,
         {76, 0x1000},
         {},
         0 + 1},
        {"the first button cancels",
         kDefault,
         {},
         {kClickRecord, kClickRecord},
         false,
         kDefault,
         {},
         0},
        {"hiding the control stops recording",
         kDefault,
         {},
         {kClickRecord, kHide},
         false,
         kDefault,
         {},
         0},
        {"reset restores the default and clears the error",
         {2, 0x1000},
         {},
         {kClickRecord, press(Qt::Key_A), kClickReset},
         false,
         kDefault,
         {},
         1},
        {"reset to a default that the other hotkey uses is refused",
         {2, 0x1000},
         kDefault,
         {kClickReset},
         false,
         {2, 0x1000},
         QStringLiteral("This combination is already used by the other hotkey (Alt+Space). "
                        "Choose a different one"),
         0},
    };
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit focused; // another window that has the focus
        HotkeyRecorderView view(simHotkeys(), localizer, c.start, DisplayLanguage::english,
                                kDefault);
        // Set before the signal is connected, so the count covers the actions alone.
        if (c.otherHotkey) {
            view.setOtherHotkey(c.otherHotkey);
        }
        const Widgets parts = partsOf(view);
        ASSERT_TRUE(parts.keyBox && parts.recordButton && parts.resetButton && parts.errorLabel);
        int changes = 0;
        HotkeyConfiguration signalled;
        QObject::connect(&view, &HotkeyRecorderView::configurationChanged,
                         [&](const HotkeyConfiguration& configuration) {
                             ++changes;
                             signalled = configuration;
                         });
        // The view has to be shown first, or the hide action would have nothing to hide.
        view.show();
        for (const Action& action : c.actions) {
            switch (action.kind) {
            case Action::clickRecord:
                parts.recordButton->click();
                break;
            case Action::clickReset:
                parts.resetButton->click();
                break;
            case Action::keyPress:
                sendKey(&focused, action.key, action.modifiers);
                break;
            case Action::hide:
                view.hide();
                break;
            }
        }
        EXPECT_EQ(view.isRecording(), c.recording);
        EXPECT_EQ(view.configuration(), c.configuration);
        EXPECT_EQ(view.validationError(), c.error);
        EXPECT_EQ(changes, c.changes);
        // Without a signal this still holds its initial value, which says nothing about the
        // control.
        if (c.changes > 0) {
            EXPECT_EQ(signalled, c.configuration);
        }
        // What the control shows follows its state.
        EXPECT_EQ(parts.recordButton->text(),
                  c.recording ? QStringLiteral("Cancel") : QStringLiteral("Change"));
        // isHidden reports the part's own state, whereas isVisible would also be false for every
        // part once the view itself is hidden, as in the hide row.
        EXPECT_EQ(parts.resetButton->isHidden(), c.configuration == kDefault);
        EXPECT_EQ(parts.errorLabel->isHidden(), !c.error.has_value());
        EXPECT_EQ(parts.errorLabel->text(), c.error.value_or(QString()));
        // During recording the box has a different accessible name, which the next test checks.
        if (!c.recording) {
            EXPECT_EQ(parts.keyBox->accessibleName(),
                      QStringLiteral("Current hotkey: ") + parts.keyBox->text());
        }
    }
}

TEST(HotkeyRecorderViewTest, ShowsTheCombinationOrTheWaitingText) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    HotkeyRecorderView view(simHotkeys(), localizer, kDefault, DisplayLanguage::english, kDefault);
    const Widgets parts = partsOf(view);
    EXPECT_EQ(parts.keyBox->text(), QStringLiteral("Alt+Space"));
    EXPECT_EQ(parts.keyBox->accessibleName(), QStringLiteral("Current hotkey: Alt+Space"));
    view.startRecording();
    EXPECT_EQ(parts.keyBox->text(), QStringLiteral("Press a key\u2026"));
    EXPECT_EQ(parts.keyBox->accessibleName(), QStringLiteral("Waiting for a key"));
    view.setConfiguration({17, 0x1800}); // the host's side: no signal, still recording
    // The box returns to the current configuration, the one set during recording, and not to the
    // one recording began with.
    view.stopRecording();
    EXPECT_EQ(parts.keyBox->text(), QStringLiteral("Ctrl+Alt+T"));

    // The control speaks the language its host gives it, not the stored one.
    HotkeyRecorderView japanese(simHotkeys(), localizer, {17, 0x1800}, DisplayLanguage::japanese,
                                kDefault);
    // Labels and the accessible prefix are translated, while the combination itself stays
    // Ctrl+Alt+T.
    const Widgets japaneseParts = partsOf(japanese);
    EXPECT_EQ(japaneseParts.recordButton->text(), QStringLiteral("変更"));
    EXPECT_EQ(japaneseParts.resetButton->text(), QStringLiteral("初期値に戻す"));
    EXPECT_EQ(japaneseParts.keyBox->accessibleName(),
              QStringLiteral("現在のホットキー: Ctrl+Alt+T"));
}

TEST(HotkeyRecorderViewTest, WhileRecordingNoKeyReachesAnyWindow) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    QLineEdit field;
    HotkeyRecorderView view(simHotkeys(), localizer, kDefault, DisplayLanguage::english, kDefault);
    view.startRecording();
    // A plain x is no valid combination, yet it must be withheld from the field all the same.
    sendKey(&field, Qt::Key_X, Qt::NoModifier, 0, QStringLiteral("x"));
    sendKey(&field, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(view.isRecording());
    EXPECT_EQ(field.text(), QString());
    // The same press now arrives, which proves that the field does accept it and that withholding
    // ends with the recording.
    sendKey(&field, Qt::Key_X, Qt::NoModifier, 0, QStringLiteral("x"));
    EXPECT_EQ(field.text(), QStringLiteral("x"));
}

TEST(HotkeyRecorderViewTest, TheKeyComesFromTheKeyboardWhereTheEventNamesIt) {
    test::ScopedPlatform platform;
    // The scan code table belongs to the backend, not to the view, and is in place before
    // recording starts.
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    // On an AZERTY keyboard the key at scan code 24 types "a" and is stored as A (0).
    simHotkeys().setScanCodes({{24, 0}});
    QLineEdit field;
    HotkeyRecorderView view(simHotkeys(), localizer, kDefault, DisplayLanguage::english, kDefault);
    view.startRecording();
    sendKey(&field, Qt::Key_A, Qt::ControlModifier, 24);
    EXPECT_EQ(view.configuration(), (HotkeyConfiguration{0, 0x1000}));
    // A scan code the keyboard does not know falls back to the key the event names.
    view.startRecording();
    // The accepted Ctrl+A ended the first recording, hence the restart. Code 99 isn't in the
    // table, so Key_T decides and gives 17 with Ctrl's 0x1000.
    sendKey(&field, Qt::Key_T, Qt::ControlModifier, 99);
    EXPECT_EQ(view.configuration(), (HotkeyConfiguration{17, 0x1000}));
}

} // namespace
} // namespace pemroy
