/*
 * Checks what the mention palette shows in its states, which keys it takes, and how it reports a
 * choice or a cancellation. A test starts a session on the model, presents the controller, then
 * feeds the model snapshots or errors by hand, so the lists checked need no repository on disk.
 * Keys go straight to the controller's handleKey, or as Qt events to the search field where text
 * and scan code matter. Results are read from the view, the model and the two signals that the
 * fixture records. The tests open the palette before they touch its view.
 */
#include "ui/mention/mention_palette_view.h"
#include "ui/mention/mention_panel_controller.h"

#include "core/localization/display_language.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "support/event_loop_spin.h"
#include "support/render_folder.h"
#include "support/scoped_platform.h"
#include "support/shown_texts.h"
#include "support/texts.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// GoogleTest builds a new fixture for each test, so commits_ and cancels_ start empty and are
// running totals within one test, also across several open() calls.
class MentionPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&controller_, &MentionPalettePanel::committed, &controller_,
                         [this](const FileMention& mention) { commits_.push_back(mention); });
        QObject::connect(&controller_, &MentionPalettePanel::cancelled, &controller_,
                         [this] { ++cancels_; });
    }
    MentionPaletteModel& model() { return controller_.model(); }
    MentionPaletteView& view() { return *controller_.view(); }
    // The session begins before the window is presented, so the palette comes up with these
    // repositories. It may be called again while the palette is still open.
    void open(const QList<RegisteredRepository>& repositories) {
        model().beginSession(repositories, std::nullopt);
        controller_.present();
    }
    // The snapshot is made for a_, so the session must have been opened with a_ in its list.
    void showFiles(QList<ChangedFile> changes, QStringList files) {
        model().apply(RepositorySnapshot::make(a_, std::move(changes), std::move(files)));
    }
    // Bypasses Qt's event delivery and focus, and returns whether the palette consumed the key.
    // The event carries no text, so a letter sent this way types nothing; tests that need typing
    // send events to the field instead.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers);
        return controller_.handleKey(event);
    }
    // Also checks that the fonts draw every mark and text on screen, and that none is cut.
    void render(const QString& name) {
        QApplication::processEvents();
        expectEveryTextWhole(name);
        const QPixmap picture = controller_.window()->grab();
        EXPECT_FALSE(picture.isNull());
        const QDir renders = test::renderFolder(QStringLiteral("mention-renders"));
        EXPECT_TRUE(picture.save(renders.filePath(name + QStringLiteral(".png"))));
    }

    void expectEveryTextWhole(const QString& state) {
        // A new text relayouts its row, then the row's parent: a few passes settle the palette.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        const QWidget& window = *controller_.window();
        // An empty list joins to an empty string. Otherwise the failure message itself lists the
        // texts found, one per line, next to the name of the state.
        EXPECT_EQ(test::undrawableTexts(window).join(u"\n").toStdString(), "")
            << state.toStdString();
        EXPECT_EQ(test::cutLabels(window).join(u"\n").toStdString(), "") << state.toStdString();
    }

    // Declared first because the localizer and the controller are built from its services. Members
    // are destroyed in reverse order, so the platform outlives both.
    test::ScopedPlatform platform_;
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    MentionPanelController controller_{localizer_, *platform_->workspace, *platform_->hotkeys};
    RegisteredRepository a_{QUuid::createUuid(), QStringLiteral("/nonexistent/app"),
                            QStringLiteral("app")};
    RegisteredRepository b_{QUuid::createUuid(), QStringLiteral("/nonexistent/lib"),
                            QStringLiteral("lib")};
    std::vector<FileMention> commits_;
    int cancels_ = 0;
};

TEST_F(MentionPaletteTest, EveryStateOnScreen) {
    open({a_});
    EXPECT_TRUE(controller_.isVisible());
    EXPECT_TRUE(controller_.hasKeyFilter());
    EXPECT_EQ(view().contentState(), QStringLiteral("loading"));
    EXPECT_EQ(view().statusText(), test::text(QStringLiteral("mention.palette.loading")));
    EXPECT_EQ(view().searchField().placeholderText(),
              test::text(QStringLiteral("mention.palette.searchPlaceholder")));
    EXPECT_TRUE(controller_.window()
                    ->findChild<QLabel*>(QStringLiteral("repositoryName"))
                    ->isVisibleTo(controller_.window()));
    render(QStringLiteral("loading"));

    showFiles({ChangedFile{QStringLiteral("src/main.c"), QLatin1Char('M'), QLatin1Char(' ')},
               ChangedFile{QStringLiteral("new file.txt"), QLatin1Char('?'), QLatin1Char('?')},
               ChangedFile{QStringLiteral("old/gone.c"), QLatin1Char(' '), QLatin1Char('D')}},
              {QStringLiteral("src/main.c"), QStringLiteral("README.md")});
    EXPECT_EQ(view().contentState(), QStringLiteral("list"));
    // Three rows for three changes: README.md is only in the file list, so the palette is showing
    // the changes and not all files.
    EXPECT_EQ(view().candidateList().model()->rowCount(), 3);
    render(QStringLiteral("changes"));

    press(Qt::Key_Tab);
    EXPECT_TRUE(model().isPreviewVisible());
    // Two steps down from the first row reach the third, old/gone.c, which is the change marked D.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(model().previewState(), MentionPreviewState::of(MentionPreviewState::Kind::deleted));
    render(QStringLiteral("preview-deleted"));

    // The field gets the text for the picture and the model gets the query directly, so the check
    // does not depend on which signal of the field the view listens to.
    view().searchField().setText(QStringLiteral("zzz"));
    model().setQuery(QStringLiteral("zzz"));
    EXPECT_EQ(view().contentState(), QStringLiteral("noResults"));
    EXPECT_EQ(view().statusText(), test::text(QStringLiteral("mention.palette.noResults")));
    render(QStringLiteral("no-results"));

    model().apply(MentionSourceError::timedOut());
    EXPECT_EQ(view().contentState(), QStringLiteral("error"));
    EXPECT_EQ(view().statusText(), test::text(QStringLiteral("mention.error.timedOut")));
    render(QStringLiteral("error"));

    // With two repositories the picker takes the place of the plain name label that a single
    // repository had above.
    open({a_, b_});
    EXPECT_TRUE(controller_.window()
                    ->findChild<QWidget*>(QStringLiteral("repositoryPicker"))
                    ->isVisibleTo(controller_.window()));
    EXPECT_FALSE(controller_.window()
                     ->findChild<QLabel*>(QStringLiteral("repositoryName"))
                     ->isVisibleTo(controller_.window()));
    render(QStringLiteral("two-repositories"));
}

// Every state of the palette in every display language, at the palette's fixed size.
TEST_F(MentionPaletteTest, NoTextIsCutInAnyDisplayLanguage) {
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        SCOPED_TRACE(toRaw(language).toStdString());
        // The language changes through the stored setting, before open(), while the same
        // controller and localizer live on through the whole loop.
        platform_->defaults->setString(QStringLiteral("displayLanguage"), toRaw(language));
        open({a_});
        expectEveryTextWhole(QStringLiteral("loading"));
        showFiles({ChangedFile{QStringLiteral("src/main.c"), QLatin1Char('M'), QLatin1Char(' ')},
                   ChangedFile{QStringLiteral("old/gone.c"), QLatin1Char(' '), QLatin1Char('D')}},
                  {QStringLiteral("src/main.c")});
        expectEveryTextWhole(QStringLiteral("changes"));
        press(Qt::Key_Tab);
        // This list has two changes, so one step down is enough to land on the deleted file.
        press(Qt::Key_Down);
        expectEveryTextWhole(QStringLiteral("a deleted file's preview"));
        press(Qt::Key_Tab);
        model().setQuery(QStringLiteral("zzz"));
        expectEveryTextWhole(QStringLiteral("no results"));
        for (const MentionSourceError& error :
             {MentionSourceError::gitUnavailable(), MentionSourceError::notARepository(),
              MentionSourceError::timedOut(),
              MentionSourceError::failed(QStringLiteral("fatal: unsafe repository"))}) {
            model().apply(error);
            expectEveryTextWhole(QStringLiteral("an error"));
        }
        open({a_, b_});
        expectEveryTextWhole(QStringLiteral("two repositories"));
    }
}

TEST_F(MentionPaletteTest, KeysThePaletteTakesAndTheOnesItLeaves) {
    open({a_});
    showFiles({}, {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.c")});
    // With no changed files the palette goes to the all-files tab by itself; nothing here has
    // called setTab.
    EXPECT_EQ(model().tab(), MentionPaletteModel::Tab::allFiles);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
    };
    // The cases run in order on one open palette, so adding or moving an entry can change the tab
    // and selection checked after the loop. Plain Return and Escape are absent because they would
    // close it. Qt marks keypad keys with KeypadModifier: keypad Up still counts as Up, while
    // Alt+Enter is refused for its Alt.
    const std::vector<Case> cases{
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, true},
        {"Ctrl+2", Qt::Key_2, Qt::ControlModifier, true},
        {"Shift+Ctrl+1", Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl+3", Qt::Key_3, Qt::ControlModifier, false},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, false},
        {"Alt+Enter", Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, false},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, true},
        {"keypad Up", Qt::Key_Up, Qt::KeypadModifier, true},
        {"Ctrl+Down", Qt::Key_Down, Qt::ControlModifier, false},
        {"Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, false},
        {"a letter", Qt::Key_A, Qt::NoModifier, false},
        {"Left", Qt::Key_Left, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(press(c.key, c.modifiers), c.consumed);
    }
    EXPECT_EQ(model().tab(), MentionPaletteModel::Tab::allFiles);
    // Ctrl+2 put the selection back on the first row; Shift+Down and Up moved it and back.
    EXPECT_EQ(model().selectedIndex(), 0);
    EXPECT_TRUE(controller_.isVisible());
    EXPECT_TRUE(commits_.empty());
    EXPECT_EQ(cancels_, 0);

    // An unfinished input-method composition keeps Return and Escape.
    QInputMethodEvent composing(QStringLiteral("にほ"), {});
    // The event has preedit text and no commit string, so the field is composing while its text
    // stays unchanged. The input method needs Return and Escape itself, to accept or drop the
    // composition.
    QApplication::sendEvent(&view().searchField(), &composing);
    EXPECT_FALSE(press(Qt::Key_Return));
    EXPECT_FALSE(press(Qt::Key_Escape));
    // The composition is abandoned: nothing reaches the query.
    QInputMethodEvent abandoned(QString(), {});
    QApplication::sendEvent(&view().searchField(), &abandoned);
    // Moves from a.c on row 0 to b.c on row 1, which is the file the commit below must name.
    press(Qt::Key_Down);

    EXPECT_TRUE(press(Qt::Key_Enter, Qt::KeypadModifier));
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_EQ(commits_[0], (FileMention{QStringLiteral("b.c"), a_.path, a_.name}));
    EXPECT_FALSE(controller_.isVisible());
    EXPECT_FALSE(controller_.hasKeyFilter());
    EXPECT_EQ(cancels_, 0);
}

// Traces cancels_ through each way out. Return on an empty list and Escape both report a
// cancellation, dismiss() closes without a report, and cancel() reports only if the palette is
// open, so the total goes 1, 2, 2, 2, 3.
TEST_F(MentionPaletteTest, EveryWayOfClosingCallsOneHandlerAtMost) {
    open({a_});
    showFiles({}, {});
    // Return with nothing to commit cancels.
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(cancels_, 1);
    open({a_});
    EXPECT_TRUE(press(Qt::Key_Escape, Qt::ShiftModifier));
    EXPECT_EQ(cancels_, 2);
    open({a_});
    controller_.dismiss();
    EXPECT_FALSE(controller_.isVisible());
    EXPECT_EQ(cancels_, 2);
    controller_.cancel();
    EXPECT_EQ(cancels_, 2);
    open({a_});
    controller_.cancel();
    EXPECT_EQ(cancels_, 3);
    // The condition is constantly false, so this simply runs the event loop for 50 ms; a second
    // report that arrived late would show up in the count.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(cancels_, 3);
    EXPECT_TRUE(commits_.empty());
    EXPECT_FALSE(controller_.hasKeyFilter());
}

// A dictation hotkey still held keeps the keys from the palette until it has the focus.
TEST_F(MentionPaletteTest, TheHotkeysYieldTheKeyboardOnceThePaletteIsActive) {
    // A cast to a reference throws if the backend is not the simulated one, which fails the test
    // at once.
    auto& hotkeys = dynamic_cast<SimHotkeyBackend&>(*platform_->hotkeys);
    const int before = hotkeys.keyboardYields();
    open({a_});
    EXPECT_TRUE(test::spinUntil([&] { return controller_.window()->isActiveWindow(); }));
    // Compared with the count taken before opening, so yields from earlier do not matter.
    // Activation and the yield arrive through the event loop, hence the two waits.
    EXPECT_TRUE(test::spinUntil([&] { return hotkeys.keyboardYields() > before; }));
    controller_.dismiss();
}

// The dictation chord still held while the user types into the palette: Ctrl and Alt are the
// hotkey's, not part of the keys typed. Once it is let go they count again.
TEST_F(MentionPaletteTest, TheHeldChordsModifiersDoNotChangeWhatAKeyMeans) {
    auto& hotkeys = dynamic_cast<SimHotkeyBackend&>(*platform_->hotkeys);
    constexpr quint32 kSpace = 49;
    // Control and Alt in the hotkey backend's own modifier bits. The constant chord further down
    // is the same pair in Qt's flags, and the two must stay in step.
    constexpr quint32 kControlAlt = 0x1800;
    hotkeys.installEventHandler([](const HotkeyEvent&) { return HotkeyStatus::ok; });
    ASSERT_EQ(hotkeys.registerHotkey(kSpace, kControlAlt, {1, 1}).status, HotkeyStatus::ok);
    // Scan codes 27 and 26 are the keys R and E (key codes 15 and 14) of the layout.
    hotkeys.setScanCodes({{27, 15}, {26, 14}});
    // Each entry maps a key code and modifiers to the text they make. Key 15 gives "r", with 0x200
    // "R", and with Ctrl and Alt the control character 0x12, which is 18 for the eighteenth
    // letter. To type "r" while the chord is held, the chord's bits have to be left out of the
    // lookup.
    hotkeys.setKeyboardLayout(SimKeyboardLayout::Table{{{15, 0}, QStringLiteral("r")},
                                                       {{14, 0}, QStringLiteral("e")},
                                                       {{15, 0x200}, QStringLiteral("R")},
                                                       {{15, 0x1800}, QString(QChar(0x12))}});
    open({a_});
    showFiles({}, {QStringLiteral("readme.md"), QStringLiteral("src/main.c")});
    model().setTab(MentionPaletteModel::Tab::allFiles);
    ASSERT_TRUE(test::spinUntil([&] { return controller_.window()->isActiveWindow(); }));
    QLineEdit& field = view().searchField();
    // Unlike press(), this goes through QApplication, so event filters see the key before the
    // field does, and it carries the scan code that identifies the key in the layout above.
    const auto type = [&field](int key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
                               const QString& text) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(&field, &event);
    };
    const Qt::KeyboardModifiers chord = Qt::ControlModifier | Qt::AltModifier;
    hotkeys.press(kSpace, kControlAlt);
    type(Qt::Key_R, chord, 27, QString(QChar(0x12)));
    type(Qt::Key_E, chord, 26, QString(QChar(0x05)));
    type(Qt::Key_R, chord | Qt::ShiftModifier, 27, QString(QChar(0x12)));
    // The chord's Ctrl and Alt are dropped, so the first two keys give "r" and "e". Shift is not
    // part of the registered chord and still counts, so the third gives "R".
    EXPECT_EQ(model().query(), QStringLiteral("reR"));
    // Return with the chord held commits, as Return does.
    model().setQuery(QStringLiteral("readme"));
    type(Qt::Key_Return, chord, 36, QStringLiteral("\r"));
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_EQ(commits_[0].relativePath, QStringLiteral("readme.md"));

    // Let go, Ctrl+Alt with a key is the user's own again: no text, no commit.
    hotkeys.release(kSpace, kControlAlt);
    open({a_});
    showFiles({}, {QStringLiteral("readme.md")});
    model().setTab(MentionPaletteModel::Tab::allFiles);
    ASSERT_TRUE(test::spinUntil([&] { return controller_.window()->isActiveWindow(); }));
    type(Qt::Key_R, chord, 27, QString(QChar(0x12)));
    type(Qt::Key_Return, chord, 36, QStringLiteral("\r"));
    // The query "readme" ended with its session, and Ctrl+Alt+R typed nothing into the new one.
    // The single commit is the one made before the release.
    EXPECT_EQ(model().query(), QString());
    EXPECT_EQ(commits_.size(), 1u);
    controller_.dismiss();
}

// An alert left open by an earlier dictation (which blocks no window of the program) stays up
// while the palette that opens over it takes the keys.
TEST_F(MentionPaletteTest, ThePaletteTakesTheKeysOverAnOpenAlert) {
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Pemroy"), QStringLiteral("failed"));
    // Qt applies a window's modality when it is shown, so this has to come before show().
    alert.setWindowModality(Qt::NonModal);
    alert.show();
    open({a_});
    EXPECT_TRUE(test::spinUntil([&] { return controller_.window()->isActiveWindow(); }));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    // This key goes straight to handleKey; it is the wait for the active window above that shows
    // the palette, not the alert, has the keyboard.
    press(Qt::Key_Escape);
    EXPECT_EQ(cancels_, 1);
    EXPECT_TRUE(alert.isVisible());
}

TEST_F(MentionPaletteTest, ClickingARowSelectsItThenCommitsIt) {
    open({a_});
    showFiles({}, {QStringLiteral("a.c"), QStringLiteral("b.c")});
    QListView& list = view().candidateList();
    QApplication::processEvents();
    // Emitting the list's own signal avoids computing a mouse position. Row 0 is selected at
    // first, so this click only moves the selection, and the second click on the now selected row
    // commits.
    emit list.clicked(list.model()->index(1, 0));
    EXPECT_EQ(model().selectedIndex(), 1);
    EXPECT_TRUE(commits_.empty());
    // The index is fetched again because a QModelIndex is not meant to be kept across changes to
    // its model.
    emit list.clicked(list.model()->index(1, 0));
    ASSERT_EQ(commits_.size(), 1u);
    EXPECT_EQ(commits_[0].relativePath, QStringLiteral("b.c"));
}

} // namespace
} // namespace pemroy
