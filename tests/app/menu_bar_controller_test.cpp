/*
 * Exercises MenuBarController's tray menu, main menus, tray icon and translation-language choice
 * on a simulated platform. A test prepares stored defaults and hooks, builds a controller through
 * make(), which also drains its queued start-up work, then triggers menu actions or changes
 * settings and reads back titles, check marks, icon appearance, log lines or stored values. Titles
 * are taken when a menu is built, so a display language has to be stored before make() or before
 * the tray menu is rebuilt. The tray menu is replaced when the status item is switched off and on
 * or a language choice is stored, so a pointer into it must be fetched again afterwards.
 */
#include "app/menu_bar_controller.h"
#include "core/storage/settings_store.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/support/build_configuration.h"
#include "support/event_loop_spin.h"
#include "support/log_lines.h"
#include "support/scoped_platform.h"
#include "support/url_recorder.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Direction = MenuBarTranslationHooks::Direction;

// One menu item as the user sees it; separators are "---".
struct Row {
    QString title;
    QString shortcut;
    bool checkable = false;
    bool checked = false;
};

// The title is read as UTF-8, the shortcut as Latin-1. With the defaults, row("---") describes a
// separator fully: no shortcut, not checkable, not checked, which is what expectRows() finds on a
// separator action.
Row row(const char* title, const char* shortcut = "", bool checkable = false,
        bool checked = false) {
    return Row{QString::fromUtf8(title), QString::fromLatin1(shortcut), checkable, checked};
}

// A menu shows the text after a tab where it shows a shortcut.
QString titleOf(const QAction* action) {
    // Takes the part before the first tab: "Start Dictation\tCtrl+Alt+Space" gives "Start
    // Dictation", and a text without a tab comes back whole.
    return action->text().section(QLatin1Char('\t'), 0, 0);
}
// Takes everything after the first tab, and falls back to the action's real shortcut when there is
// no such text. Both ways of showing keys thus compare alike: the start item has its keys in the
// text and an empty QAction shortcut, while an item without a tab reports its own key sequence.
QString shortcutOf(const QAction* action) {
    const QString shown = action->text().section(QLatin1Char('\t'), 1);
    return shown.isEmpty() ? action->shortcut().toString() : shown;
}

// The null and size checks are fatal, so the loop can index both lists without running past either
// end. A fatal failure leaves just this helper, not the calling test; `name` tells which menu was
// wrong.
void expectRows(const QMenu* menu, const std::vector<Row>& expected, const char* name) {
    ASSERT_NE(menu, nullptr) << name;
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size())) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        const QAction* action = actions.at(static_cast<qsizetype>(i));
        const QString title = action->isSeparator() ? QStringLiteral("---") : titleOf(action);
        EXPECT_EQ(title, expected[i].title) << name << " item " << i;
        EXPECT_EQ(shortcutOf(action), expected[i].shortcut) << name << " item " << i;
        EXPECT_EQ(action->isCheckable(), expected[i].checkable) << name << " item " << i;
        EXPECT_EQ(action->isChecked(), expected[i].checked) << name << " item " << i;
    }
}

// Finds the first action whose title, without its shortcut text, equals `title`. A miss records a
// non-fatal failure and returns null, so callers that use the result at once must name an item
// that exists in the language the menu was built in.
QAction* item(const QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (titleOf(action) == title) {
            return action;
        }
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

// The index follows the order of the bar: 0 is the application menu, 1 is Edit, 2 is Window.
QMenu* mainMenu(const MenuBarController& controller, int index) {
    return controller.mainMenuBar()->actions().at(index)->menu();
}

// Looks the submenu up by its English title, so it works on a tray menu built in English, and
// while the status item is shown: with the item hidden statusMenu() is null.
QMenu* languageMenu(const MenuBarController& controller) {
    return item(controller.statusMenu(), QStringLiteral("Translate To"))->menu();
}

// Reads the language codes kept as action data, in menu order. Returning a list rather than one
// code makes a menu with two check marks, or none, fail the comparison.
QStringList checkedLanguages(const MenuBarController& controller) {
    QStringList checked;
    for (const QAction* action : languageMenu(controller)->actions()) {
        if (action->isChecked()) {
            checked.append(action->data().toString());
        }
    }
    return checked;
}

int logLinesContaining(const QString& text) {
    return test::loggedLineCount(text, 1000);
}

// Runs what the controller left for the next event-loop turn (its start-up task, a
// language choice's status check).
void runPendingWork() {
    // Delivers queued calls and nothing else: timers do not fire here and deferred deletions stay
    // pending. Tests depend on both, one to keep a coroutine suspended on a timer, another to
    // compare an old menu's address with a new one's. Tests that want the deletions carried out
    // send DeferredDelete themselves.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }
}

class MenuBarControllerTest : public ::testing::Test {
protected:
    // Item lookups use English titles, so English is the starting language for the tests. A test
    // that wants another one overwrites the value before it calls make().
    void SetUp() override {
        platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    }

    // Returns the controller after its start-up task has run, so a language list supplied by the
    // supportedLanguages hook is already in the menu. The first call also builds the localizer,
    // which fixes the moment by which a replaced resource bundle must be in place.
    std::unique_ptr<MenuBarController> make(MenuBarTranslationHooks hooks = {}) {
        auto controller =
            std::make_unique<MenuBarController>(settings_, localizer(), events_, std::move(hooks));
        runPendingWork();
        return controller;
    }

    // Built at first use, over the resource bundle the test has installed by then.
    const Localizer& localizer() {
        // Later calls return the same object, even for a second controller in one test. It still
        // follows a display language stored afterwards: a tray menu rebuilt after switching from
        // "ja" to "es" has Spanish titles.
        if (!localizer_) {
            localizer_.emplace(*platform_->resources, *platform_->defaults, *platform_->languages);
        }
        return *localizer_;
    }

    // The order of these members matters: settings_ is built from platform_ and events_, so both
    // come before it, and destruction runs in reverse. Controllers are locals of the test bodies,
    // so they are gone before the objects they were built with.
    test::ScopedPlatform platform_;
    ApplicationEvents events_;
    SettingsStore settings_{*platform_->defaults, events_};
    std::optional<Localizer> localizer_;
};

TEST_F(MenuBarControllerTest, StatusAndMainMenusListTheirItemsInOrder) {
    const auto controller = make();
    // No hotkey is stored here, so the start item shows the default one. The tray item's check
    // mark likewise shows the setting's default, which is on.
    expectRows(controller->statusMenu(),
               {row("Start Dictation", "Ctrl+Alt+Space"), row("---"),
                row("Open Translation Window"), row("Translate To"), row("Check for Updates..."),
                row("Open Help"), row("Settings...", "Ctrl+,"),
                row("Show in System Tray", "", true, true), row("Quit", "Ctrl+Q")},
               "status menu");

    const QList<QAction*> menus = controller->mainMenuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus.at(0)->text(), QStringLiteral("Pemroy"));
    EXPECT_EQ(menus.at(1)->text(), QStringLiteral("Edit"));
    EXPECT_EQ(menus.at(2)->text(), QStringLiteral("Window"));
    expectRows(mainMenu(*controller, 0),
               {row("About Pemroy"), row("Check for Updates..."), row("Open Help"), row("---"),
                row("Settings...", "Ctrl+,"), row("Show in System Tray", "", true, true),
                row("---"), row("Quit Pemroy", "Ctrl+Q")},
               "application menu");
    expectRows(mainMenu(*controller, 1),
               {row("Undo", "Ctrl+Z"), row("Redo", "Ctrl+Shift+Z"), row("---"),
                row("Cut", "Ctrl+X"), row("Copy", "Ctrl+C"), row("Paste", "Ctrl+V"),
                row("Select All", "Ctrl+A")},
               "edit menu");
    expectRows(mainMenu(*controller, 2), {row("Minimize", "Ctrl+M"), row("Close", "Ctrl+W")},
               "window menu");

    // A window shows the same menus in its own bar.
    QMenuBar windowBar;
    controller->addMainMenusTo(windowBar);
    ASSERT_EQ(windowBar.actions().size(), 3);
    // Compares pointers, not titles: the window's bar holds the very same QMenu, so a change to an
    // item shows in both bars.
    EXPECT_EQ(windowBar.actions().at(1)->menu(), mainMenu(*controller, 1));
}

TEST_F(MenuBarControllerTest, TitlesComeFromTheDisplayLanguageAtBuildTime) {
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    const auto controller = make();
    // Items are picked by position here because item() would need the translated title.
    EXPECT_EQ(titleOf(controller->statusMenu()->actions().at(0)), QStringLiteral("音声入力を開始"));
    EXPECT_EQ(mainMenu(*controller, 0)->actions().at(0)->text(), QStringLiteral("Pemroyについて"));
    EXPECT_EQ(controller->statusItem()->toolTip(), QStringLiteral("音声入力"));

    // The main menu keeps its launch-time language; a status menu built later uses the new one.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("es"));
    // Storing a language does not rebuild anything by itself. Switching the status item off and on
    // drops the tray menu and builds a new one, which reads the language anew.
    settings_.setShowStatusItem(false);
    settings_.setShowStatusItem(true);
    EXPECT_EQ(titleOf(controller->statusMenu()->actions().at(0)),
              QStringLiteral("Iniciar dictado"));
    EXPECT_EQ(mainMenu(*controller, 0)->actions().at(0)->text(), QStringLiteral("Pemroyについて"));
}

TEST_F(MenuBarControllerTest, StartItemShowsTheConfiguredHotkeyAndFollowsItsChanges) {
    // Key code 2 is shown as D and 49, stored further down, as Space. With the Control and Shift
    // flags the item must read Ctrl+Shift+D.
    platform_->defaults->setInteger(QStringLiteral("hotkeyKeyCode"), 2);
    platform_->defaults->setInteger(QStringLiteral("hotkeyModifierFlags"),
                                    kControlModifier | kShiftModifier);
    const auto controller = make();
    QAction* start = controller->statusMenu()->actions().at(0);
    EXPECT_EQ(start->text(), QStringLiteral("Start Dictation\tCtrl+Shift+D"));
    // The hotkey is display text after the tab and not a QAction shortcut. As a real shortcut, Qt
    // would also trigger the item itself when the keys are pressed in one of the program's
    // windows.
    EXPECT_TRUE(start->shortcut().isEmpty());

    // Stored without an announcement: nothing changes yet.
    platform_->defaults->setInteger(QStringLiteral("hotkeyKeyCode"), 49);
    platform_->defaults->setInteger(QStringLiteral("hotkeyModifierFlags"),
                                    kControlModifier | kCommandModifier);
    EXPECT_EQ(start->text(), QStringLiteral("Start Dictation\tCtrl+Shift+D"));
    emit events_.hotkeyDidChange();
    EXPECT_EQ(start->text(), QStringLiteral("Start Dictation\tCtrl+Super+Space"));

    // A menu built later, in another language, shows it too.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    settings_.setShowStatusItem(false);
    settings_.setShowStatusItem(true);
    EXPECT_EQ(controller->statusMenu()->actions().at(0)->text(),
              QStringLiteral("音声入力を開始\tCtrl+Super+Space"));
    emit events_.hotkeyDidChange(); // the item of a menu that is gone is not touched
}

// The bootstrap installs a CJK font; without it the menus of three languages are boxes.
TEST_F(MenuBarControllerTest, EveryDisplayLanguageHasAFontForItsMenuTitles) {
    struct Case {
        const char* language;
        QFontDatabase::WritingSystem writingSystem;
    };
    const std::vector<Case> cases = {
        {"ja", QFontDatabase::Japanese},
        {"zh-Hans", QFontDatabase::SimplifiedChinese},
        {"zh-Hant", QFontDatabase::TraditionalChinese},
        {"ko", QFontDatabase::Korean},
        {"es", QFontDatabase::Latin},
    };
    for (const Case& c : cases) {
        // Has to be stored before make(), since the titles checked below are taken while the menu
        // is built.
        platform_->defaults->setString(QStringLiteral("displayLanguage"),
                                       QString::fromLatin1(c.language));
        const auto controller = make();
        // Asks Qt for the font it would choose for this writing system, starting from the default
        // font. An invalid font would report each character as missing, so the check after it
        // stops the test with one clear message.
        const QRawFont font = QRawFont::fromFont(QFont(), c.writingSystem);
        ASSERT_TRUE(font.isValid()) << c.language;
        for (const QAction* action : controller->statusMenu()->actions()) {
            // UCS-4 gives whole code points. Going through the QString itself would split a
            // character outside the basic plane into two surrogates, which no font supports on
            // their own.
            for (const uint character : titleOf(action).toUcs4()) {
                EXPECT_TRUE(font.supportsCharacter(character))
                    << c.language << ": U+" << std::hex << character << " in "
                    << titleOf(action).toStdString() << " (font " << font.familyName().toStdString()
                    << ")";
            }
        }
    }
}

TEST_F(MenuBarControllerTest, ItemsCallTheInstalledCallbacksOnly) {
    const auto controller = make();
    const QStringList titles = {
        QStringLiteral("Start Dictation"), QStringLiteral("Open Translation Window"),
        QStringLiteral("Check for Updates..."), QStringLiteral("Settings...")};
    // Without callbacks nothing happens.
    for (const QString& title : titles) {
        // Nothing is connected yet, so these triggers must pass without effect. The update item is
        // also disabled at this point, and QAction ignores a trigger on a disabled action.
        item(controller->statusMenu(), title)->trigger();
    }

    // Whether an update check can run is asked when a menu opens, and each menu has its own item.
    // Both aboutToShow signals are therefore sent; without them the update items would stay
    // disabled and "update" would be missing from the calls below.
    controller->onCanCheckForUpdates = [] { return true; };
    emit controller->statusMenu()->aboutToShow();
    emit mainMenu(*controller, 0)->aboutToShow();
    QStringList calls;
    QObject::connect(controller.get(), &MenuBarController::startDictationRequested,
                     [&] { calls.append(QStringLiteral("start")); });
    QObject::connect(controller.get(), &MenuBarController::openTranslationComposerRequested,
                     [&] { calls.append(QStringLiteral("composer")); });
    QObject::connect(controller.get(), &MenuBarController::checkForUpdatesRequested,
                     [&] { calls.append(QStringLiteral("update")); });
    QObject::connect(controller.get(), &MenuBarController::openSettingsRequested,
                     [&] { calls.append(QStringLiteral("settings")); });
    for (const QString& title : titles) {
        item(controller->statusMenu(), title)->trigger();
    }
    item(mainMenu(*controller, 0), QStringLiteral("Check for Updates..."))->trigger();
    item(mainMenu(*controller, 0), QStringLiteral("Settings..."))->trigger();
    // The four tray menu items come first, in the order of `titles`, then the two from the
    // application menu, which must reach the same signals: six calls in all.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("start"), QStringLiteral("composer"),
                                  QStringLiteral("update"), QStringLiteral("settings"),
                                  QStringLiteral("update"), QStringLiteral("settings")}));

    item(mainMenu(*controller, 0), QStringLiteral("About Pemroy"))->trigger();
    bool aboutShown = false;
    // The trigger returns with the box still open, so it is looked for among the top-level
    // windows. Closing it keeps it from being left visible for whatever runs next.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
            aboutShown = box->text().contains(BuildConfiguration::applicationVersion());
            box->close();
        }
    }
    EXPECT_TRUE(aboutShown);
}

TEST_F(MenuBarControllerTest, CheckForUpdatesItemsAreEnabledOnlyWhenACheckCanRun) {
    const auto controller = make();
    QMenu* status = controller->statusMenu();
    QMenu* application = mainMenu(*controller, 0);
    const QString title = QStringLiteral("Check for Updates...");
    // Sending aboutToShow stands in for opening the menu, which is the moment the controller asks
    // onCanCheckForUpdates and sets the item's state.
    const auto enabledAfterOpening = [&](QMenu* menu) {
        emit menu->aboutToShow();
        return item(menu, title)->isEnabled();
    };

    EXPECT_FALSE(item(status, title)->isEnabled());
    EXPECT_FALSE(enabledAfterOpening(application));
    EXPECT_TRUE(item(status, QStringLiteral("Settings..."))->isEnabled());

    bool canCheck = true;
    // The callback reads `canCheck` by reference, so changing the variable changes the next answer
    // without installing a new callback.
    controller->onCanCheckForUpdates = [&] { return canCheck; };
    EXPECT_TRUE(enabledAfterOpening(status));
    EXPECT_TRUE(enabledAfterOpening(application));
    canCheck = false;
    EXPECT_FALSE(enabledAfterOpening(status));
    // The application menu was last opened while a check was possible, so a negative answer here
    // must come from asking the callback afresh and not from the item's old state. Items other
    // than the update check are not governed by it, as the next line shows.
    EXPECT_FALSE(controller->validateMenuItem(item(application, title)));
    EXPECT_TRUE(controller->validateMenuItem(item(application, QStringLiteral("Open Help"))));
}

TEST_F(MenuBarControllerTest, StatusItemFollowsTheSettingAndTheMissingTrayIsLoggedOnce) {
    settings_.setShowStatusItem(false);
    const auto controller = make();
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->statusMenu(), nullptr);
    EXPECT_FALSE(controller->applicationMenuStatusItem()->isChecked());
    // With the status item hidden there is no icon to change; the call must do nothing and leave
    // the appearance empty.
    controller->updateIcon(DictationState::recording);
    EXPECT_EQ(controller->statusIconAppearance(), std::nullopt);

    // Turned on from the main menu: the item appears with the plain microphone.
    controller->setCurrentState(DictationState::recording);
    // The trigger changes the setting, and the new status item follows from that. The recording
    // state set just before does not carry over: a new item starts with the plain microphone until
    // updateIcon() is called.
    controller->applicationMenuStatusItem()->trigger();
    EXPECT_TRUE(settings_.showStatusItem());
    ASSERT_NE(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->statusItem()->contextMenu(), controller->statusMenu());
    EXPECT_EQ(controller->statusIconAppearance(),
              (MenuBarController::IconAppearance{QStringLiteral("menubar-mic"), std::nullopt}));
    EXPECT_TRUE(controller->applicationMenuStatusItem()->isChecked());

    // Turned off from its own menu, while that menu is handling the choice.
    item(controller->statusMenu(), QStringLiteral("Show in System Tray"))->trigger();
    EXPECT_FALSE(settings_.showStatusItem());
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_FALSE(controller->applicationMenuStatusItem()->isChecked());
    // The action triggered above belongs to the menu being removed, so that menu has to outlive
    // its own handler. Sending the deferred deletions now makes it go away here, before the item
    // is switched on again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Writing the same value changes nothing.
    settings_.setShowStatusItem(false);
    EXPECT_EQ(controller->statusItem(), nullptr);
    settings_.setShowStatusItem(true);
    EXPECT_NE(controller->statusItem(), nullptr);

    // The offscreen platform has no tray host; the program says so once.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // The status item has been created twice by now, by the main menu's trigger and by the last
    // setting change, yet one line is logged.
    EXPECT_EQ(logLinesContaining(QStringLiteral("No system tray is available")), 1);
}

TEST_F(MenuBarControllerTest, IconFollowsTheDictationState) {
    struct Case {
        DictationState state;
        const char* image;
        std::optional<QColor> tint;
    };
    const QColor red(0xe0, 0x1b, 0x24);
    const QColor orange(0xff, 0x78, 0x00);
    const Case cases[] = {
        {DictationState::idle, "menubar-mic", std::nullopt},
        {DictationState::requestingPermission, "menubar-mic-processing", std::nullopt},
        {DictationState::ready, "menubar-mic", std::nullopt},
        {DictationState::recording, "menubar-mic-recording", red},
        {DictationState::mentionSelecting, "menubar-mic-recording", orange},
        {DictationState::encoding, "menubar-mic-processing", std::nullopt},
        {DictationState::transcribing, "menubar-mic-processing", std::nullopt},
        {DictationState::processing, "menubar-mic-processing", std::nullopt},
        {DictationState::pasting, "menubar-mic-processing", std::nullopt},
        {DictationState::completed, "menubar-mic", std::nullopt},
        {DictationState::failed, "menubar-mic-failed", orange},
    };
    // Ties the table to the full list of states: a new DictationState without a row here fails at
    // once instead of going untested.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(allDictationStates().size()));
    const auto controller = make();
    // A glyph without a tint must take the palette's text colour, so it stays readable on light
    // and dark themes.
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    for (const Case& c : cases) {
        const std::string name = toRaw(c.state).toStdString();
        controller->updateIcon(c.state);
        const MenuBarController::IconAppearance expected{QString::fromLatin1(c.image), c.tint};
        EXPECT_EQ(controller->statusIconAppearance(), expected) << name;

        // Every opaque pixel of the shown glyph has the tint, or the text colour without one.
        const QImage shown = controller->statusItem()->icon().pixmap(QSize(22, 22), 2.0).toImage();
        ASSERT_FALSE(shown.isNull()) << name;
        const QColor colour = c.tint.value_or(text);
        int opaque = 0;
        int otherColour = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QColor pixel = shown.pixelColor(x, y);
                // Partly transparent pixels on the smoothed edges are left out, as their colour
                // can be off by rounding. The comparison is then exact for the rest.
                if (pixel.alpha() == 255) {
                    ++opaque;
                    otherColour += pixel.rgb() == colour.rgb() ? 0 : 1;
                }
            }
        }
        // Guards the next check: an empty picture has no pixel of a wrong colour and would pass
        // it. The picture is requested at 22 by 22 with a ratio of 2, so at most 44 by 44 pixels
        // are looked at.
        EXPECT_GT(opaque, 20) << name;
        EXPECT_EQ(otherColour, 0) << name;
    }
}

TEST_F(MenuBarControllerTest, MissingImageFallsBackToTheThemeMicrophoneAndIsLogged) {
    const QTemporaryDir emptyBundle;
    // Must come before the first make() in this test, as the localizer is built from the bundle
    // installed at that time. The rest of the test looks up no item by title, so it does not
    // depend on translated texts.
    platform_->resources = std::make_unique<ResourceBundle>(emptyBundle.path());
    const QIcon icon = MenuBarController::menuBarImage(*platform_->resources,
                                                       QStringLiteral("menubar-mic-recording"));
    // The fallback is still a mask, so it can be recoloured like the program's own images. The log
    // is counted before a controller exists, so the one line comes from this call.
    EXPECT_TRUE(icon.isMask());
    EXPECT_EQ(logLinesContaining(QStringLiteral(
                  "Tray icon image menubar-mic-recording could not be loaded; using the icon "
                  "theme's microphone instead")),
              1);

    // The status item keeps working without its images.
    const auto controller = make();
    ASSERT_NE(controller->statusItem(), nullptr);
    controller->updateIcon(DictationState::recording);
    // The appearance reports the image asked for and not the fallback that is shown, so
    // comparisons by name hold with the images missing.
    EXPECT_EQ(controller->statusIconAppearance()->imageName,
              QStringLiteral("menubar-mic-recording"));
}

TEST_F(MenuBarControllerTest, TargetLanguageOfTheStoredPairIsChecked) {
    struct Case {
        const char* name;
        std::optional<QByteArray> stored;
        QStringList checked;
    };
    const Case cases[] = {
        {"nothing stored", std::nullopt, {QStringLiteral("en")}},
        {"stored pair",
         QByteArray(R"({"languageA":{"kind":"followSpeechLanguage"},)"
                    R"("languageB":"ko"})"),
         {QStringLiteral("ko")}},
        {"undecodable data",
         QByteArray(R"({"languageA":{"kind":"explicit"},"languageB":"xx"})"),
         {QStringLiteral("en")}},
    };
    for (const Case& c : cases) {
        // The cases share one set of defaults. The key is removed for the first case rather than
        // assumed absent, so the order of the cases does not matter.
        if (c.stored) {
            platform_->defaults->setData(QStringLiteral("translationLanguagePair"), *c.stored);
        } else {
            platform_->defaults->remove(QStringLiteral("translationLanguagePair"));
        }
        const auto controller = make();
        EXPECT_EQ(checkedLanguages(*controller), c.checked) << c.name;

        QStringList titles;
        QStringList raws;
        for (const QAction* action : languageMenu(*controller)->actions()) {
            titles.append(action->text());
            raws.append(action->data().toString());
        }
        // The titles are the languages' own names, while the action data holds the code. The list
        // must be the same for all three cases: a bad or missing stored pair affects the check
        // mark, not the entries.
        EXPECT_EQ(titles, (QStringList{QStringLiteral("日本語"), QStringLiteral("English"),
                                       QStringLiteral("简体中文"), QStringLiteral("繁體中文"),
                                       QStringLiteral("한국어"), QStringLiteral("Español")}))
            << c.name;
        EXPECT_EQ(raws, (QStringList{QStringLiteral("ja"), QStringLiteral("en"),
                                     QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                                     QStringLiteral("ko"), QStringLiteral("es")}))
            << c.name;
    }
}

TEST_F(MenuBarControllerTest, ChoosingALanguageStoresItOnlyWhenItsModelIsInstalled) {
    enum class Hooks { none, noDirection, installed, notInstalled };
    struct Case {
        const char* name;
        Hooks hooks;
        const char* chosen;
        bool stored;
        int settingsOpened;
    };
    const Case cases[] = {
        {"translation not wired yet", Hooks::none, "es", false, 1},
        {"pair forms no direction", Hooks::noDirection, "es", false, 1},
        {"model installed", Hooks::installed, "es", true, 0},
        {"current target again, model installed", Hooks::installed, "zh-Hant", true, 0},
        {"model not installed", Hooks::notInstalled, "es", false, 1},
    };
    // With no speech language stored, the preferred ja-JP decides it; the resolver below must be
    // handed Japanese together with this same list.
    simLanguages().setPreferredLanguages({QStringLiteral("ja-JP")});
    const TranslationLanguagePair initial{
        TranslationPairLanguage::explicitLanguage(TranslationLanguage::korean),
        TranslationLanguage::traditionalChinese};

    for (const Case& c : cases) {
        // Undoes the choice stored by the case before, so each case starts from Korean and
        // Traditional Chinese.
        settings_.setTranslationLanguagePair(initial);
        // The hooks write into these two lists by reference, so they are declared before the
        // controller and outlive it. `c` is captured by copy.
        std::vector<std::tuple<TranslationLanguagePair, SpeechRecognitionLocale, QStringList>>
            resolved;
        std::vector<Direction> statusAsked;
        MenuBarTranslationHooks hooks;
        if (c.hooks != Hooks::none) {
            hooks.resolvePair = [&, c](const TranslationLanguagePair& pair,
                                       SpeechRecognitionLocale speech,
                                       const QStringList& preferred) -> std::optional<Direction> {
                resolved.emplace_back(pair, speech, preferred);
                if (c.hooks == Hooks::noDirection) {
                    return std::nullopt;
                }
                return Direction{TranslationLanguage::korean, pair.languageB};
            };
            hooks.isPairInstalled = [&, c](TranslationLanguage source,
                                           TranslationLanguage target) -> QCoro::Task<bool> {
                statusAsked.push_back(Direction{source, target});
                co_return c.hooks == Hooks::installed;
            };
        }
        const auto controller = make(std::move(hooks));
        int settingsOpened = 0;
        QObject::connect(controller.get(), &MenuBarController::openSettingsRequested,
                         [&] { ++settingsOpened; });
        // Kept for comparing addresses after the choice. runPendingWork() delivers no deferred
        // deletions, so an old menu waiting for one still occupies its address and a new menu
        // cannot be mistaken for it.
        const QMenu* menuBefore = controller->statusMenu();

        QAction* choice = nullptr;
        for (QAction* action : languageMenu(*controller)->actions()) {
            if (action->data().toString() == QString::fromLatin1(c.chosen)) {
                choice = action;
            }
        }
        ASSERT_NE(choice, nullptr) << c.name;
        choice->trigger();
        runPendingWork();

        const TranslationLanguage chosen =
            *translationLanguageFromRaw(QString::fromLatin1(c.chosen));
        const TranslationLanguagePair candidate{initial.languageA, chosen};
        // Choosing "es" with the model installed turns the pair into Korean and Spanish. Choosing
        // "zh-Hant" again gives a candidate equal to the initial pair, so this line cannot tell
        // whether it was stored; the rebuilt menu checked below does.
        EXPECT_EQ(settings_.translationLanguagePair(), c.stored ? candidate : initial) << c.name;
        EXPECT_EQ(settingsOpened, c.settingsOpened) << c.name;
        if (c.hooks != Hooks::none) {
            ASSERT_EQ(resolved.size(), 1u) << c.name;
            EXPECT_EQ(std::get<0>(resolved[0]), candidate) << c.name;
            EXPECT_EQ(std::get<1>(resolved[0]), SpeechRecognitionLocale::japanese) << c.name;
            EXPECT_EQ(std::get<2>(resolved[0]), QStringList{QStringLiteral("ja-JP")}) << c.name;
        }
        // The installed check needs a direction, so it is asked once when the resolver gives one
        // and not at all without hooks or when the pair forms no direction.
        const bool askedStatus = c.hooks == Hooks::installed || c.hooks == Hooks::notInstalled;
        EXPECT_EQ(statusAsked.size(), askedStatus ? 1u : 0u) << c.name;
        // The menu is built again only after a choice is stored, and then shows it.
        EXPECT_EQ(controller->statusMenu() != menuBefore, c.stored) << c.name;
        // Triggering a checkable action can move its check mark, so a refused choice must put it
        // back: after "es" is turned down, "zh-Hant" alone is checked.
        EXPECT_EQ(checkedLanguages(*controller),
                  QStringList{QString::fromLatin1(c.stored ? c.chosen : "zh-Hant")})
            << c.name;
        // Removes the replaced menu before the next case builds its own controller.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(MenuBarControllerTest, ChoiceFinishingAfterTheControllerIsGoneStillStoresQuietly) {
    // Works as a gate: the hook's coroutine waits for this timer, which is not started until the
    // controller has been destroyed.
    QTimer gate;
    gate.setSingleShot(true);
    bool statusAnswered = false;
    MenuBarTranslationHooks hooks;
    hooks.resolvePair = [](const TranslationLanguagePair& pair, SpeechRecognitionLocale,
                           const QStringList&) -> std::optional<Direction> {
        return Direction{TranslationLanguage::japanese, pair.languageB};
    };
    hooks.isPairInstalled = [&](TranslationLanguage, TranslationLanguage) -> QCoro::Task<bool> {
        // After the wait the coroutine reaches `statusAnswered` through the lambda's captures, so
        // the hook object has to stay alive while the task is suspended, even with the controller
        // gone.
        co_await qCoro(&gate, &QTimer::timeout);
        statusAnswered = true;
        co_return true;
    };
    auto controller = make(std::move(hooks));
    int settingsOpened = 0;
    QObject::connect(controller.get(), &MenuBarController::openSettingsRequested,
                     [&] { ++settingsOpened; });
    item(languageMenu(*controller), QStringLiteral("Español"))->trigger();
    runPendingWork();
    // The trigger has started the check and runPendingWork() fires no timers, so the choice is
    // suspended inside the hook when the controller goes away.
    controller.reset();

    gate.start(0);
    ASSERT_TRUE(test::spinUntil([&] { return statusAnswered; }));
    // The flag is set inside the hook, before the code waiting for its answer continues; this lets
    // any call still queued run before the result is read.
    runPendingWork();
    // The settings belong to the fixture and outlive the controller, so the choice can still be
    // stored. No request to open the settings may follow, since the check succeeded.
    EXPECT_EQ(settings_.translationLanguagePair().languageB, TranslationLanguage::spanish);
    EXPECT_EQ(settingsOpened, 0);
}

TEST_F(MenuBarControllerTest, SupportedLanguagesReplaceTheListUnlessNoneArrive) {
    struct Case {
        const char* name;
        bool wired;
        QList<TranslationLanguage> supported;
        QStringList listed;
    };
    const QStringList all = {QStringLiteral("ja"),      QStringLiteral("en"),
                             QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                             QStringLiteral("ko"),      QStringLiteral("es")};
    const Case cases[] = {
        {"translation not wired yet", false, {}, all},
        {"two supported",
         true,
         {TranslationLanguage::english, TranslationLanguage::spanish},
         {QStringLiteral("en"), QStringLiteral("es")}},
        {"none supported", true, {}, all},
    };
    for (const Case& c : cases) {
        MenuBarTranslationHooks hooks;
        if (c.wired) {
            hooks.supportedLanguages = [c]() -> QCoro::Task<QList<TranslationLanguage>> {
                // Finishes without suspending, so the list is in place by the time make() returns.
                co_return c.supported;
            };
        }
        const auto controller = make(std::move(hooks));
        QStringList listed;
        for (const QAction* action : languageMenu(*controller)->actions()) {
            listed.append(action->data().toString());
        }
        // An empty answer counts as no answer: the full list of six stays, just as without a hook.
        // An empty submenu would leave the user nothing to choose.
        EXPECT_EQ(listed, c.listed) << c.name;
        EXPECT_EQ(controller->availableTranslationLanguages().size(), c.listed.size()) << c.name;
    }
}

TEST_F(MenuBarControllerTest, HelpOpensThePageOfTheDisplayLanguage) {
    test::UrlRecorder browser(QStringLiteral("https"));
    const auto controller = make();
    // Stored after the menu was built, so its titles are still English and can be looked up, while
    // the page opened must be the Korean one: the language is read when the item is triggered.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ko"));
    item(controller->statusMenu(), QStringLiteral("Open Help"))->trigger();
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("system"));
    // With "system" the preferred languages decide, here German and then Japanese, and the address
    // expected has no language part.
    simLanguages().setPreferredLanguages({QStringLiteral("de-DE"), QStringLiteral("ja-JP")});
    item(mainMenu(*controller, 0), QStringLiteral("Open Help"))->trigger();
    EXPECT_EQ(browser.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://pemroy.org/ko/help/")),
                                             QUrl(QStringLiteral("https://pemroy.org/help/"))}));
}

TEST_F(MenuBarControllerTest, EditAndWindowCommandsActOnTheFocusedWindow) {
    const auto controller = make();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // The edit commands act on the widget that has the focus, and focus may arrive a few
    // event-loop turns later. Without this wait they could run before the field can receive them.
    ASSERT_TRUE(test::spinUntil([&] { return QApplication::focusWidget() == field; }));
    // insert() goes through the field's undo history, so one Undo empties it. setText() would
    // clear that history and leave nothing to undo.
    field->insert(QStringLiteral("dictated"));

    QMenu* edit = mainMenu(*controller, 1);
    item(edit, QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(field->text(), QString());
    item(edit, QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("dictated"));
    // Starts from no selection, so the selection checked next can come from Select All alone.
    field->deselect();
    item(edit, QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("dictated"));

    // Close takes no window as an argument; it has to find the active one, which is why the window
    // was activated above.
    item(mainMenu(*controller, 2), QStringLiteral("Close"))->trigger();
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace pemroy
