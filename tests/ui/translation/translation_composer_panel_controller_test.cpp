/*
 * Drives the translation composer with key events and direct calls, and checks the controller's
 * signals, the panel's visibility and the texts the model keeps. The fixture plays the receiving
 * side: it records each requested commit and answers at once whether it was delivered, which
 * decides if the composer is cleared or comes back. Translation runs asynchronously in a simulated
 * engine, so tests wait for it to finish before relying on a result, and let the event loop turn
 * before claiming that nothing happened.
 */
#include "core/coding/settings_keys.h"
#include "core/hotkey/hotkey_display_formatter.h"
#include "core/localization/localizer.h"
#include "core/storage/settings_store.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/shown_texts.h"
#include "ui/translation/translation_composer_panel.h"
#include "ui/translation/translation_composer_panel_controller.h"
#include "ui/translation/translation_composer_view.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

// The members are built in the order they are declared, each from those above it: platform,
// settings and localizer, service, model, then controller. Moving one up would hand over an object
// that does not exist yet.
class TranslationComposerPanelControllerTest : public ::testing::Test {
protected:
    TranslationComposerPanelControllerTest() {
        // Another application with a focused text area comes first, so that the panel has
        // somewhere to return the focus to.
        editor_ = simDesktop().addApplication(400, QStringLiteral("org.example.Editor"));
        simDesktop().focus(editor_, simDesktop().addElement(editor_, AccessibilityRole::textArea));
        using Controller = TranslationComposerPanelController;
        QObject::connect(&controller_, &Controller::commitRequested, [this](const QString& text) {
            committed_.append(text);
            // The answer is given while the signal is still being handled, so the controller must
            // accept it before its own emit returns.
            controller_.finishCommit(delivers_);
        });
        QObject::connect(&controller_, &Controller::copyRequested,
                         [this](const QString& text) { copied_.append(text); });
        QObject::connect(&controller_, &Controller::cancelled, [this] { ++cancels_; });
    }

    // Starts a session and waits until its translation is finished, so a commit right afterwards
    // has a result to send. A failed wait is reported but ends only this helper, not the test that
    // called it.
    void open(const QString& source) {
        model_.beginSession(source);
        controller_.presentPanel();
        ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));
    }
    // A key typed into the composer's source editor; whether the editor received it.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Return carries the text of a carriage return, as a real key press does. Other keys are
        // sent without text.
        QKeyEvent event(QEvent::KeyPress, key, modifiers,
                        key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QCoreApplication::sendEvent(controller_.view()->sourceEditor(), &event);
    }
    // The condition is never true, so each of the five turns runs the event loop for its full 20
    // ms, about 100 ms in all. Late work gets that time to appear before a test checks that it did
    // not.
    void finishTasks() {
        for (int turn = 0; turn < 5; ++turn) {
            test::spinUntil([] { return false; }, 20ms);
        }
    }

    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    SettingsStore settings_{*platform_->defaults, events_};
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    TranslationService service_{simTranslation()};
    TranslationComposerModel model_{
        service_,
        *platform_->naturalLanguage,
        localizer_,
        [] {
            // The pair is fixed to English and Spanish, hence the "[es] " prefix that the
            // simulated translations carry in the checks.
            return std::optional<ResolvedTranslationLanguagePair>(
                {TranslationLanguage::english, TranslationLanguage::spanish});
        },
        {},
        5ms};
    TranslationComposerPanelController controller_{model_, settings_, localizer_, simWorkspace()};
    SimApplicationRef editor_;
    bool delivers_ = true;
    QStringList committed_;
    QStringList copied_;
    int cancels_ = 0;
};

TEST_F(TranslationComposerPanelControllerTest, EscapeCancelsAndGivesTheFocusBack) {
    open(QStringLiteral("Hello"));
    ASSERT_TRUE(controller_.isVisible());
    // The editor may have been activated before, so the test compares with this count and expects
    // exactly one more.
    const int activationsBefore = editor_->activationCount;
    press(Qt::Key_Escape);
    EXPECT_FALSE(controller_.isVisible());
    EXPECT_EQ(cancels_, 1);
    EXPECT_EQ(editor_->activationCount, activationsBefore + 1);
    EXPECT_EQ(model_.sourceText(), QStringLiteral("Hello"));

    open(QStringLiteral("Hello"));
    // While a dictation is active, Escape must not close the composer.
    controller_.isDictationActive = [] { return true; };
    press(Qt::Key_Escape);
    EXPECT_TRUE(controller_.isVisible());
}

// The footer names the dictation hotkey the user configured, and follows a change of it: at the
// next presentation, and at once when the panel is told.
TEST_F(TranslationComposerPanelControllerTest, TheHintNamesTheConfiguredDictationHotkey) {
    // Stores both halves of the chord and returns its display text, so the expected hint is built
    // from the same values the panel reads.
    const auto store = [this](quint32 keyCode, quint32 modifierFlags) {
        settings_.defaults().setInteger(settings_keys::hotkeyKeyCode, keyCode);
        settings_.defaults().setInteger(settings_keys::hotkeyModifierFlags, modifierFlags);
        return HotkeyDisplayFormatter::displayString(HotkeyConfiguration{keyCode, modifierFlags});
    };
    const auto hint = [this] {
        return controller_.view()->findChild<QLabel*>(QStringLiteral("hint"))->text();
    };
    const auto expected = [this](const QString& hotkey) {
        return localizer_.format(
            QStringLiteral("translationComposer.hint.cancelWithDictationFormat"), {hotkey});
    };
    constexpr quint32 kSpace = 49;
    constexpr quint32 kF9 = 101;
    const QString ctrlAltSpace = store(kSpace, kControlModifier | kOptionModifier);
    open(QStringLiteral("Hello"));
    EXPECT_EQ(hint(), expected(ctrlAltSpace));

    const QString ctrlShiftF9 = store(kF9, kControlModifier | kShiftModifier);
    // The panel is already open, so the changed chord shows only because it is told. Further down
    // the panel is closed and opened again instead, with no such call.
    controller_.refreshView();
    EXPECT_EQ(hint(), expected(ctrlShiftF9));

    press(Qt::Key_Escape);
    const QString altSpace = store(kSpace, kOptionModifier);
    open(QStringLiteral("Hello"));
    EXPECT_EQ(hint(), expected(altSpace));
}

TEST_F(TranslationComposerPanelControllerTest, ReturnCommitsAndShiftReturnAddsALine) {
    open(QStringLiteral("Hello"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    finishTasks();
    EXPECT_TRUE(committed_.isEmpty());
    EXPECT_TRUE(model_.sourceText().contains(QLatin1Char('\n')));
    // The added line changed the source and so started another translation, which has to finish
    // before the commit.
    ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));

    // The Enter key of the number pad has its own key code and modifier, and must commit just as
    // Return does.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(test::spinUntil([this] { return !committed_.isEmpty(); }));
    EXPECT_EQ(committed_, QStringList{QStringLiteral("[es] Hello\n")});
    EXPECT_FALSE(controller_.isVisible());
    // Cleared only once the translation was delivered.
    ASSERT_TRUE(test::spinUntil([this] { return model_.sourceText().isEmpty(); }));
    EXPECT_TRUE(model_.translatedText().isEmpty());
}

TEST_F(TranslationComposerPanelControllerTest, CtrlReturnCommitsWhenChosen) {
    platform_->defaults->setString(QStringLiteral("translationComposerCommitShortcut"),
                                   QStringLiteral("commandEnter"));
    open(QStringLiteral("Hello"));
    press(Qt::Key_Return);
    // An extra Shift makes it a different chord, so neither this nor the plain Return before it
    // may commit.
    press(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    finishTasks();
    EXPECT_TRUE(committed_.isEmpty());
    ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));
    press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([this] { return !committed_.isEmpty(); }));

    open(QStringLiteral("Hello"));
    controller_.isDictationRecording = [] { return true; };
    platform_->defaults->setString(QStringLiteral("translationComposerCommitShortcut"),
                                   QStringLiteral("enter"));
    press(Qt::Key_Return);
    finishTasks();
    // The one entry is from the first commit: Return is the chosen shortcut now, but a recording
    // in progress holds it back.
    EXPECT_EQ(committed_.size(), 1);
}

TEST_F(TranslationComposerPanelControllerTest, ACancelDropsACommitStillWaiting) {
    open(QStringLiteral("Hello"));
    // Holding the engine keeps the new text's translation unfinished, so both commits have to
    // wait. The cancel must come before the release, or the commit could go through first.
    simTranslation().hold();
    model_.setSourceText(QStringLiteral("Hello there"));
    controller_.commit();
    controller_.commit();
    finishTasks();
    controller_.cancel();
    simTranslation().release();
    finishTasks();
    ASSERT_TRUE(test::spinUntil([this] { return !model_.isTranslationPendingOrRunning(); }));
    // The translation has ended by now, and these extra turns give a commit that was wrongly kept
    // the time to show.
    finishTasks();
    EXPECT_TRUE(committed_.isEmpty());
}

TEST_F(TranslationComposerPanelControllerTest, UndeliveredTranslationBringsTheComposerBack) {
    delivers_ = false;
    open(QStringLiteral("Hello"));
    controller_.commit();
    ASSERT_TRUE(test::spinUntil([this] { return !committed_.isEmpty(); }));
    ASSERT_TRUE(test::spinUntil([this] { return controller_.isVisible(); }));
    // Both texts survive, unlike after a delivered commit, so the user can try again or copy the
    // translation.
    EXPECT_EQ(model_.sourceText(), QStringLiteral("Hello"));
    EXPECT_EQ(model_.translatedText(), QStringLiteral("[es] Hello"));

    controller_.copyTranslation();
    ASSERT_TRUE(test::spinUntil([this] { return !copied_.isEmpty(); }));
    EXPECT_TRUE(controller_.isVisible());
}

TEST_F(TranslationComposerPanelControllerTest, NothingCommittableKeepsThePanelOpen) {
    // Blanks alone give nothing to translate, so the commit has to be ignored without closing the
    // panel.
    open(QStringLiteral("   "));
    controller_.commit();
    finishTasks();
    EXPECT_TRUE(committed_.isEmpty());
    EXPECT_TRUE(controller_.isVisible());
    // Closing the panel's window directly must count as a cancel, just as Escape does.
    controller_.panel()->close();
    EXPECT_FALSE(controller_.isVisible());
    EXPECT_EQ(cancels_, 1);
}

// The panel is sized when it opens; the longer hint of a dictation started afterwards wraps
// inside it, every line shown.
TEST_F(TranslationComposerPanelControllerTest, ADictationStartedInThePanelShowsItsWholeHint) {
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("es"));
    open(QStringLiteral("Hello"));
    QWidget* panel = controller_.view()->window();
    // Only the model's flag changes here. The panel is not presented again, so the longer hint
    // must fit the size it already has.
    model_.setDictating(true);
    finishTasks();
    EXPECT_EQ(test::cutLabels(*panel).join(u"\n").toStdString(), "");
}

} // namespace
} // namespace pemroy
