/*
 * Opens the settings window through its controller over a simulated platform and checks what the
 * tabs show, store and ask. Tests prepare stored defaults and simulated devices first, then call
 * the fixture's accessors, which build the controller and open the window on first use. Where a
 * setting is read at opening, a test replaces the controller to get a new window over the same
 * rig. Text checks gather the widgets' strings and compare them with the localized entries, while
 * questions in modal boxes are read and cancelled by a timer armed beforehand.
 */
#include "ui/settings/settings_window.h"

#include "core/coding/settings_keys.h"
#include "support/render_folder.h"
#include "support/shown_texts.h"
#include "support/sim_backends.h"
#include "support/texts.h"
#include "ui/settings/settings_engine_pane.h"
#include "ui/settings/settings_general_pane.h"
#include "ui/settings/settings_privacy_pane.h"
#include "ui/settings/settings_window_controller.h"
#include "ui/settings/settings_window_rig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::SettingsRig;

// Every text a pane shows: labels, titles of sections, buttons and menu entries.
QStringList shownTexts(const QWidget& pane) {
    QStringList texts;
    for (const QLabel* label : pane.findChildren<QLabel*>()) {
        // Visibility is judged relative to the pane, so this also works for a pane whose tab is
        // not selected: a label counts unless it, or a parent below the pane, was hidden
        // explicitly.
        if (label->isVisibleTo(&pane)) {
            texts << label->text();
        }
    }
    // Section titles, like the menu entries below, are taken without asking for visibility, so a
    // match there says that the text is in the pane, not that it is on view.
    for (const QGroupBox* box : pane.findChildren<QGroupBox*>()) {
        texts << box->title();
    }
    for (const QAbstractButton* button : pane.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&pane)) {
            texts << button->text();
        }
    }
    for (const QComboBox* box : pane.findChildren<QComboBox*>()) {
        // All entries count, not only the current one, because a closed menu shows just its
        // choice.
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
    }
    return texts;
}

// A substring is enough, so a label that adds a name or a state around the text still matches. An
// empty text would match any shown string, so callers need keys that have wording.
bool showsText(const QWidget& pane, const QString& text) {
    const QStringList texts = shownTexts(pane);
    return std::any_of(texts.begin(), texts.end(),
                       [&text](const QString& shown) { return shown.contains(text); });
}

// What a confirmation showed: the next modal message box is read and cancelled.
struct SeenQuestion {
    QString windowTitle;
    QString text;
    QStringList cutLabels;
};
// Call this before the click that opens the question: a box that runs its own event loop keeps
// that click from returning, but the timer still fires inside the loop. The result stays empty
// until a box has been read. Both the caller and the timer's lambda own it, so it remains valid
// whichever lets go first.
std::shared_ptr<std::optional<SeenQuestion>> readAndCancelTheNextQuestion() {
    auto seen = std::make_shared<std::optional<SeenQuestion>>();
    auto* poll = new QTimer();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The cast also gives null for a modal widget that is not a message box. In either case
        // the timer just tries again 5 ms later.
        if (box == nullptr || !box->isVisible()) {
            return;
        }
        // Pending show and layout events run first, so that the labels have their final sizes when
        // they are measured for cut text.
        QApplication::processEvents();
        *seen = SeenQuestion{box->windowTitle(), box->text(), test::cutLabels(*box)};
        // Rejecting ends the box as a cancel, so the action behind the question is not carried out
        // and the blocked click can return.
        box->reject();
        // The timer is inside its own signal here, so its deletion is left to the event loop. It
        // has no parent and lives until a box has been read.
        poll->deleteLater();
    });
    poll->start();
    return seen;
}

// Each test gets its own rig, while the controller and window wait for first use. That delay lets
// a test write defaults or refuse hotkeys before anything reads them.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Makes the controller on the first call only. A test that assigns a new one to the member
    // gets that one from here on.
    SettingsWindowController& controller() {
        if (!controller_) {
            controller_ = std::make_unique<SettingsWindowController>(test::windowServices(rig_));
        }
        return *controller_;
    }
    // Shows the window only when the controller has none yet, then lets pending events run. Later
    // calls hand back the same window without showing it, so a test that closed or hid it has to
    // call the controller's show itself.
    SettingsWindow& window() {
        if (!controller().window()) {
            controller().show();
            SettingsRig::settle();
        }
        return *controller().window();
    }
    QString outputFolder() const { return test::renderFolder(u"settings_panes"_s).path(); }

    // Declared before the controller so that it is destroyed after it: the controller's services
    // refer to objects the rig owns.
    SettingsRig rig_;
    std::unique_ptr<SettingsWindowController> controller_;
};

TEST_F(SettingsWindowTest, EachTabShowsItsTextsInTwoDisplayLanguages) {
    struct Tab {
        int index;
        QStringList keys;
    };
    const Tab tabs[] = {
        {SettingsWindowController::generalTab,
         {u"settings.general.section.launch"_s, u"settings.general.launchAtLogin"_s,
          u"settings.general.showStatusItem"_s, u"settings.general.autoPaste"_s,
          u"settings.general.section.hotkey"_s, u"settings.general.inputDevice"_s,
          u"settings.general.displayLanguage"_s, u"settings.general.sttLocale"_s,
          u"settings.general.translation.sourceLanguage"_s,
          u"settings.general.translation.commitShortcut.commandEnter"_s}},
        {SettingsWindowController::engineTab,
         {u"settings.engine.section.speechRecognition"_s, u"settings.engine.appleSpeechOnDevice"_s,
          u"settings.engine.section.textFormatting"_s, u"settings.engine.formattingHint"_s}},
        {SettingsWindowController::privacyTab,
         {u"settings.privacy.section.scope"_s, u"settings.privacy.saveHistory"_s,
          u"settings.privacy.retention.label"_s, u"settings.privacy.deleteAllData"_s,
          u"settings.privacy.diagnostics.exportFile"_s}},
        {SettingsWindowController::vocabularyTab,
         {u"settings.vocabulary.section.terms"_s, u"settings.vocabulary.scope.label"_s,
          u"settings.vocabulary.suggestions.open"_s, u"settings.vocabulary.sync.export"_s,
          u"settings.vocabulary.list.hint"_s}},
        {SettingsWindowController::codingTab,
         {u"settings.coding.section.mention"_s, u"settings.coding.section.repositories"_s,
          u"settings.coding.repository.add"_s, u"settings.coding.insertFormat.label"_s}},
    };
    // Each language is chosen while another is shown, so that every tab has to follow.
    for (const DisplayLanguage language :
         {DisplayLanguage::japanese, DisplayLanguage::english, DisplayLanguage::japanese}) {
        // Going back to the first tab means the other four are hidden when the language changes,
        // so their texts must be right by the time they are selected.
        window().tabs()->setCurrentIndex(0);
        controller().viewModels()->languages().setDisplayLanguage(language);
        for (const Tab& tab : tabs) {
            window().selectTab(tab.index);
            QWidget* pane = window().pane(tab.index);
            ASSERT_NE(pane, nullptr);
            for (const QString& key : tab.keys) {
                // The expected text is looked up in the language just chosen, not in the one the
                // window was opened with.
                EXPECT_TRUE(showsText(*pane, test::text(key, language)))
                    << key.toStdString() << " in " << toRaw(language).toStdString();
            }
            const QImage image = window().grab().toImage();
            EXPECT_FALSE(image.isNull());
            // The name carries the tab and the language, so the second Japanese round replaces the
            // pictures of the first. Whether the file could be written is not checked.
            image.save(outputFolder() + u"/tab%1_%2.png"_s.arg(tab.index).arg(toRaw(language)));
        }
    }
}

TEST_F(SettingsWindowTest, TabsKeepTheirOrderLabelsAndHeights) {
    // Written before the first window call, since the tab labels take their language when the
    // window opens.
    rig_.platformScope->defaults->setString(settings_keys::displayLanguage, u"en"_s);
    const QStringList expected = {
        test::text(u"settings.tab.general"_s), test::text(u"settings.tab.engine"_s),
        test::text(u"settings.tab.privacy"_s), test::text(u"settings.tab.vocabulary"_s),
        test::text(u"settings.tab.coding"_s),
    };
    ASSERT_EQ(window().tabCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(window().tabLabel(i), expected.at(i));
    }
    EXPECT_EQ(window().selectedTab(), SettingsWindowController::generalTab);
    // The window's height follows the selected tab while its width stays fixed. General is
    // measured first, the Engine tab must be lower, and coming back must give exactly the first
    // height again.
    const int generalHeight = window().height();
    window().selectTab(SettingsWindowController::engineTab);
    EXPECT_LT(window().height(), generalHeight);
    EXPECT_EQ(window().width(), SettingsWindow::kContentWidth);
    window().selectTab(SettingsWindowController::generalTab);
    EXPECT_EQ(window().height(), generalHeight);

    // Labels stay in the language of the opening; panes follow at once.
    controller().viewModels()->languages().setDisplayLanguage(DisplayLanguage::japanese);
    EXPECT_EQ(window().tabLabel(0), expected.at(0));
    EXPECT_TRUE(showsText(*window().pane(0), test::text(u"settings.general.section.launch"_s,
                                                        DisplayLanguage::japanese)));
}

TEST_F(SettingsWindowTest, ShowingAgainKeepsTheWindowAndItsViewModel) {
    window();
    // Both pointers are kept across the close to compare identity: closing may only hide the
    // window, as a second one would lose the selected tab and the state of the view models.
    SettingsWindow* first = controller().window();
    SettingsViewModels* model = controller().viewModels();
    first->selectTab(SettingsWindowController::privacyTab);
    first->close();
    controller().show();
    EXPECT_EQ(controller().window(), first);
    EXPECT_EQ(controller().viewModels(), model);
    EXPECT_EQ(first->selectedTab(), SettingsWindowController::privacyTab);
    EXPECT_TRUE(first->isVisible());
}

// The settings asked for again (a second start, the tray's item) bring back a window the window
// manager minimised, whether it is still shown minimised or was hidden so since.
TEST_F(SettingsWindowTest, AskingAgainBringsBackAMinimisedWindow) {
    const struct {
        const char* name;
        bool hiddenSince;
    } cases[] = {{"minimised", false}, {"minimised, then hidden", true}};
    // Both cases use the same window, so the second starts from the window that the first one
    // brought back.
    for (const auto& c : cases) {
        window().setWindowState(Qt::WindowMinimized);
        SettingsRig::settle();
        if (c.hiddenSince) {
            // Hiding leaves the minimised state set, so making the window visible is not enough:
            // the state has to be cleared as well.
            window().hide();
        }
        controller().show();
        SettingsRig::settle();
        EXPECT_TRUE(window().isVisible()) << c.name;
        EXPECT_FALSE(window().isMinimized()) << c.name;
    }
}

TEST_F(SettingsWindowTest, GeneralPaneShowsTheRestartOfferOnlyWhileTheLanguageDiffers) {
    auto* general = qobject_cast<SettingsGeneralPane*>(window().pane(0));
    ASSERT_NE(general, nullptr);
    auto* restart = general->findChild<QAbstractButton*>(u"restartButton"_s);
    ASSERT_NE(restart, nullptr);
    EXPECT_FALSE(restart->isVisibleTo(general));
    controller().viewModels()->languages().setDisplayLanguage(DisplayLanguage::korean);
    EXPECT_TRUE(restart->isVisibleTo(general));
    // The offer compares with the language at opening, not with the last choice. Going to Korean
    // and back therefore needs no restart, and the button has to go away again.
    controller().viewModels()->languages().setDisplayLanguage(
        controller().viewModels()->languages().displayLanguageAtOpen());
    EXPECT_FALSE(restart->isVisibleTo(general));
}

// A hotkey another program held at the start shows as not working under its chord; the window
// opened again registers it once it is free, and the line goes.
TEST_F(SettingsWindowTest, GeneralPaneShowsAHotkeyThatDoesNotWorkUntilItIsRegistered) {
    const HotkeyConfiguration dictation = rig_.settings.hotkeyConfiguration();
    // The order matters: the refusal must be in place before the hotkeys are registered, and the
    // registration must have failed before the pane opens, or there is no problem to show.
    simHotkeys().refuse(dictation.keyCode, dictation.modifierFlags, HotkeyStatus::alreadyInUse);
    rig_.hotkeys.registerHotkeys();
    auto* general = qobject_cast<SettingsGeneralPane*>(window().pane(0));
    ASSERT_NE(general, nullptr);
    auto* problem = general->findChild<QLabel*>(u"hotkeyProblem"_s);
    auto* translationProblem = general->findChild<QLabel*>(u"translationHotkeyProblem"_s);
    ASSERT_TRUE(problem && translationProblem);
    EXPECT_TRUE(problem->isVisibleTo(general));
    EXPECT_EQ(problem->text(), test::text(u"settings.general.hotkeyState.inUseElsewhere"_s));
    // Only the dictation chord was refused, so the line under the translation hotkey has to stay
    // hidden.
    EXPECT_FALSE(translationProblem->isVisibleTo(general));

    window().close();
    // This only frees the chord. The test does not register anything itself, so the new attempt
    // has to come from showing the window again.
    simHotkeys().allow(dictation.keyCode, dictation.modifierFlags);
    controller().show();
    EXPECT_FALSE(problem->isVisibleTo(general));
    EXPECT_TRUE(simHotkeys().isRegistered(dictation.keyCode, dictation.modifierFlags));
}

// After the first run the desktop's switch may be turned off: the General tab says whether
// accessibility is on, and offers the first-run window's "Turn on" while it is off. A switch
// turned elsewhere shows at once; where turning on does not give the access (the display
// refuses synthetic input), the desktop's settings are asked for.
TEST_F(SettingsWindowTest, GeneralPaneShowsWhetherAccessibilityIsOnAndTurnsItOn) {
    simAccessibility().setAccessibilitySwitch(false);
    auto* general = qobject_cast<SettingsGeneralPane*>(window().pane(0));
    ASSERT_NE(general, nullptr);
    auto* state = general->findChild<QLabel*>(u"accessibilityState"_s);
    auto* turnOn = general->findChild<QPushButton*>(u"turnOnAccessibility"_s);
    ASSERT_TRUE(state && turnOn);
    const QString on = test::text(u"settings.general.accessibility.on"_s);
    const QString off = test::text(u"settings.general.accessibility.off"_s);
    EXPECT_TRUE(state->text().contains(off)) << state->text().toStdString();
    EXPECT_TRUE(turnOn->isVisibleTo(general));
    EXPECT_EQ(turnOn->text(), test::text(u"onboarding.accessibility.allowButton"_s));

    // No events are run between the click and the checks, so the switch, the text and the button
    // must all change within the click.
    turnOn->click();
    EXPECT_TRUE(simAccessibility().accessibilitySwitch());
    EXPECT_TRUE(state->text().contains(on)) << state->text().toStdString();
    EXPECT_FALSE(turnOn->isVisibleTo(general));

    // Changes the switch without going through the pane, which has to follow on its own notice of
    // the change.
    simAccessibility().setAccessibilitySwitch(false);
    EXPECT_TRUE(state->text().contains(off)) << state->text().toStdString();
    EXPECT_TRUE(turnOn->isVisibleTo(general));

    // From here on turning on cannot give the access, so the click must end in a request for the
    // desktop's settings and leave the pane as it was.
    simAccessibility().setTrusted(false);
    int settingsOpened = 0;
    // Connected only after the first click, so the count of 1 belongs to the click that could not
    // give the access.
    QObject::connect(&controller(), &SettingsWindowController::accessibilitySettingsRequested,
                     [&settingsOpened] { ++settingsOpened; });
    turnOn->click();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(state->text().contains(off)) << state->text().toStdString();
    EXPECT_TRUE(turnOn->isVisibleTo(general));
}

TEST_F(SettingsWindowTest, EnginePaneOffersTheDownloadOnlyWhileTheModelIsMissing) {
    // The missing model and the fixed speech language are both set before the window opens, so the
    // pane starts with a model to offer.
    simSpeechEngine().setInstalledLocales({});
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    auto* engine = qobject_cast<SettingsEnginePane*>(window().pane(1));
    ASSERT_NE(engine, nullptr);
    window().selectTab(1);
    EXPECT_TRUE(engine->downloadButton()->isVisibleTo(engine));
    engine->downloadButton()->click();
    SettingsRig::settle();
    // The button goes as soon as the download runs, before it is complete. The simulated download
    // waits for the test, which makes this state in between observable.
    EXPECT_FALSE(engine->downloadButton()->isVisibleTo(engine));
    simSpeechEngine().latestDownload()->complete();
    // The completed download reaches the view model through the event loop, so the test waits for
    // it instead of checking at once.
    ASSERT_TRUE(test::spinUntil(
        [&] { return controller().viewModels()->engine().speechModelInstalled(); }));
    // The localized text holds a %@ placeholder, which is filled with the language's name before
    // the comparison.
    EXPECT_TRUE(showsText(*engine, test::text(u"settings.engine.speechModel.installed"_s)
                                       .replace(u"%@"_s, u"English (US)"_s)));
}

TEST_F(SettingsWindowTest, PrivacyPaneDeletesOnlyAfterConfirmation) {
    auto* privacy = qobject_cast<SettingsPrivacyPane*>(window().pane(2));
    ASSERT_NE(privacy, nullptr);
    // This stored value is the evidence: it must outlive a refused deletion and be gone after a
    // confirmed one.
    rig_.settings.setDismissedCorrectionPatternIds({u"abc"_s});
    auto* remove = privacy->findChild<QAbstractButton*>(u"deleteAllData"_s);
    // A fixed answer takes the place of the message box, so the click does not wait for anyone.
    privacy->confirmDeletion = [] { return false; };
    remove->click();
    EXPECT_TRUE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
    privacy->confirmDeletion = [] { return true; };
    remove->click();
    EXPECT_FALSE(
        rig_.platformScope->defaults->hasStoredValue(settings_keys::dismissedCorrectionPatterns));
}

// Every text of every tab in every display language, at the tabs' own sizes: each wrapped line
// has the height it needs, and the fonts draw every character (no mark is a box).
TEST_F(SettingsWindowTest, NoTextIsCutOrDrawnAsABoxInAnyDisplayLanguage) {
    // Both hotkeys refused, so that the General tab says why under each.
    for (const HotkeyConfiguration& hotkey :
         {rig_.settings.hotkeyConfiguration(), rig_.settings.translationHotkeyConfiguration()}) {
        simHotkeys().refuse(hotkey.keyCode, hotkey.modifierFlags, HotkeyStatus::alreadyInUse);
    }
    rig_.hotkeys.registerHotkeys();
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        SCOPED_TRACE(toRaw(language).toStdString());
        rig_.platformScope->defaults->setString(settings_keys::displayLanguage, toRaw(language));
        // The new controller is built before the assignment destroys the old one. The next window
        // call then opens a window whose tab labels and panes both start in this language.
        controller_ = std::make_unique<SettingsWindowController>(test::windowServices(rig_));
        for (int tab = 0; tab < window().tabCount(); ++tab) {
            window().selectTab(tab);
            // The selected tab changes the window's size, so the layout has to finish before line
            // heights are measured.
            SettingsRig::settle();
            const QWidget& pane = *window().pane(tab);
            // Comparing the joined list with an empty string, instead of testing for emptiness,
            // makes a failure print the texts that were cut.
            EXPECT_EQ(test::cutLabels(pane).join(u"\n").toStdString(), "")
                << window().tabLabel(tab).toStdString();
            EXPECT_EQ(test::undrawableTexts(pane).join(u"\n").toStdString(), "")
                << window().tabLabel(tab).toStdString();
            // Tab labels are not part of any pane, so the checks above do not cover them.
            EXPECT_TRUE(test::drawsEveryCharacter(window().tabLabel(tab), window().font()));
        }
    }
}

TEST_F(SettingsWindowTest, AConfirmationShowsItsWholeQuestionInTheBox) {
    // Gives the scope picker an application's list to choose, without which there would be nothing
    // to remove.
    rig_.settings.setAppVocabulary(u"org.example.Editor"_s, u"Editor"_s, {});
    struct Case {
        const char* name;
        int tab;
        const char* questionKey;
        std::function<void(QWidget& pane)> ask;
    };
    const Case cases[] = {
        {"deleting the history", SettingsWindowController::privacyTab,
         "settings.privacy.deleteConfirmTitle",
         [](QWidget& pane) { pane.findChild<QAbstractButton*>(u"deleteAllData"_s)->click(); }},
        {"removing an application's list", SettingsWindowController::vocabularyTab,
         "settings.vocabulary.scope.removeConfirm.title",
         [](QWidget& pane) {
             // The second entry is the editor's list stored above. It must be chosen first,
             // because the button removes the scope that is selected.
             pane.findChild<QComboBox*>(u"scopePicker"_s)->setCurrentIndex(1);
             pane.findChild<QAbstractButton*>(u"removeScopeButton"_s)->click();
         }},
    };
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        SCOPED_TRACE(toRaw(language).toStdString());
        rig_.platformScope->defaults->setString(settings_keys::displayLanguage, toRaw(language));
        controller_ = std::make_unique<SettingsWindowController>(test::windowServices(rig_));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            window().selectTab(c.tab);
            SettingsRig::settle();
            // Armed before the click, for the click may not return until the box has been closed.
            const auto seen = readAndCancelTheNextQuestion();
            c.ask(*window().pane(c.tab));
            // This has to be an assertion that stops the test, as the lines below read the
            // optional's value.
            ASSERT_TRUE(test::spinUntil([&] { return seen->has_value(); }));
            // A title bar is cut to the box's width by the window manager; the box wraps.
            EXPECT_EQ((*seen)->windowTitle, u"Pemroy"_s);
            EXPECT_EQ((*seen)->text, test::text(QString::fromLatin1(c.questionKey)));
            EXPECT_EQ((*seen)->cutLabels.join(u"\n").toStdString(), "");
        }
    }
    EXPECT_EQ(rig_.settings.vocabularyDocument().appVocabularies.size(), 1) << "both cancelled";
}

// Only US English can be recognised here: the other languages stay offered and stored, marked
// as unavailable, and the Engine tab offers no download that can only fail.
TEST_F(SettingsWindowTest, SpeechLanguagesThisSystemCannotRecogniseAreMarkedWhereOffered) {
    // English is fixed because the loop below looks for the English words "not available" in the
    // entries.
    rig_.platformScope->defaults->setString(settings_keys::displayLanguage, u"en"_s);
    simLanguages().setPreferredLanguages({u"en-US"_s});
    simSpeechEngine().setSupportedLocales({u"en-US"_s});
    simSpeechEngine().setInstalledLocales({u"en-US"_s});
    auto* general = window().pane(SettingsWindowController::generalTab);
    auto* menu = general->findChild<QComboBox*>(u"sttLocale"_s);
    ASSERT_NE(menu, nullptr);
    // The seven entries are the automatic choice, US English and the five languages expected to be
    // marked below.
    ASSERT_EQ(menu->count(), 7);
    QStringList marked;
    for (int i = 0; i < menu->count(); ++i) {
        if (menu->itemText(i).contains(u"not available"_s)) {
            marked << menu->itemData(i).toString();
        }
    }
    EXPECT_EQ(marked, QStringList({u"ja-JP"_s, u"zh-CN"_s, u"zh-TW"_s, u"ko-KR"_s, u"es-ES"_s}));

    menu->setCurrentIndex(menu->findData(u"ja-JP"_s));
    // Setting the index from code does not emit activated, which Qt sends for a user's choice.
    // Emitting it by hand makes the pane store the language as if it had been picked.
    emit menu->activated(menu->currentIndex());
    SettingsRig::settle();
    EXPECT_EQ(rig_.platformScope->defaults->stringForKey(settings_keys::sttLocale), u"ja-JP"_s);
    auto* engine = qobject_cast<SettingsEnginePane*>(window().pane(1));
    window().selectTab(SettingsWindowController::engineTab);
    SettingsRig::settle();
    EXPECT_FALSE(engine->downloadButton()->isVisibleTo(engine));
    EXPECT_TRUE(showsText(
        *engine,
        test::text(u"settings.engine.speechModel.unavailable"_s).replace(u"%@"_s, u"日本語"_s)));

    // Removing the installed model leaves US English supported but not installed. That is the case
    // where a download can succeed, unlike Japanese above, which the recogniser does not support.
    simSpeechEngine().setInstalledLocales({});
    menu->setCurrentIndex(menu->findData(u"en-US"_s));
    emit menu->activated(menu->currentIndex());
    ASSERT_TRUE(test::spinUntil([&] { return engine->downloadButton()->isVisibleTo(engine); }))
        << "a language the recogniser offers still offers its model";
}

// A wheel that passes over a menu on its way down a tab changes nothing: a menu takes the wheel
// only once it has the focus, and then its change is stored as a choice from its list is.
TEST_F(SettingsWindowTest, AMenuTakesTheWheelOnlyOnceItHasTheFocus) {
    // Two microphones give this menu entries to move between, as menus with fewer than two entries
    // are skipped below.
    simAudioInput().setMicrophones(
        {{u"mic-a"_s, u"Microphone A"_s}, {u"mic-b"_s, u"Microphone B"_s}}, u"mic-a"_s);
    window().show();
    // A widget can hold the keyboard focus only in the active window, and the second half of each
    // round depends on that.
    window().activateWindow();
    SettingsRig::settle();
    const auto wheelDown = [](QComboBox& menu) {
        const QPointF inside(menu.width() / 2.0, menu.height() / 2.0);
        // Qt counts wheel angles in eighths of a degree, so -120 is 15 degrees, one usual notch
        // downwards. That moves a menu that accepts it by one entry, from 0 to 1.
        QWheelEvent wheel(inside, menu.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&menu, &wheel);
        SettingsRig::settle();
    };
    // Returns the whole settings file, so a change to any stored value is noticed, not just the
    // menu's own. A file that cannot be opened counts as empty.
    const auto storedSettings = [this] {
        QFile file(rig_.platformScope.settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    int menus = 0;
    for (int tab = 0; tab < window().tabCount(); ++tab) {
        window().selectTab(tab);
        SettingsRig::settle();
        for (QComboBox* menu : window().pane(tab)->findChildren<QComboBox*>()) {
            if (!menu->isVisibleTo(window().pane(tab)) || menu->count() < 2) {
                continue;
            }
            ++menus;
            const std::string name =
                menu->objectName().toStdString() + " in tab " + std::to_string(tab);
            // Starting at the first entry leaves room for one step down. The focus then goes to
            // the window, and the file is read only after that, so the reset itself cannot pass
            // for a change made by the wheel.
            menu->setCurrentIndex(0);
            window().setFocus();
            const QByteArray stored = storedSettings();
            wheelDown(*menu);
            EXPECT_EQ(menu->currentIndex(), 0) << name;
            EXPECT_EQ(storedSettings(), stored) << name;

            menu->setFocus();
            SettingsRig::settle();
            // Without the focus the menu would rightly ignore the next wheel, so the test stops
            // here with a clear reason.
            ASSERT_TRUE(menu->hasFocus()) << name;
            wheelDown(*menu);
            EXPECT_EQ(menu->currentIndex(), 1) << name << " with the focus";
        }
    }
    // Guards against an empty success: if menus were missing or hidden, the loop would skip them
    // and check nothing.
    EXPECT_GE(menus, 7);
    // The microphone the focused menu's wheel chose is the one stored.
    const auto* microphones = window().pane(0)->findChild<QComboBox*>(u"inputDevice"_s);
    EXPECT_EQ(rig_.platformScope->defaults->stringForKey(settings_keys::audioInputDeviceId),
              microphones->itemData(1).toString());
}

// The automatic choice of the speech language is worded in the display language; the languages
// themselves keep their own names.
TEST_F(SettingsWindowTest, TheAutomaticSpeechLanguageIsNamedInTheDisplayLanguage) {
    auto* general = window().pane(SettingsWindowController::generalTab);
    auto* menu = general->findChild<QComboBox*>(u"sttLocale"_s);
    ASSERT_NE(menu, nullptr);
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        controller().viewModels()->languages().setDisplayLanguage(language);
        // The entry is found by its data, which stays the same while its text changes with the
        // language. A missing entry gives index -1 and an empty text, which fails the comparison.
        const QString automatic = menu->itemText(menu->findData(u"system"_s));
        EXPECT_EQ(automatic, test::text(u"speechLanguage.automatic"_s, language))
            << toRaw(language).toStdString();
        EXPECT_TRUE(menu->itemText(menu->findData(u"ja-JP"_s)).contains(u"日本語"_s))
            << toRaw(language).toStdString();
    }
    controller().viewModels()->languages().setDisplayLanguage(DisplayLanguage::english);
    // A literal is compared once, so the wording is also checked independently of the lookup that
    // supplied the expected texts above.
    EXPECT_EQ(menu->itemText(menu->findData(u"system"_s)), u"Automatic (System)"_s);
}

// Without a language model there is no clean-up and no suggestion: the Engine tab says what
// happens instead, and the Vocabulary tab's button that could only fail is off.
TEST_F(SettingsWindowTest, WithoutALanguageModelNoTabPromisesWhatItDoes) {
    rig_.platformScope->defaults->setString(settings_keys::displayLanguage, u"en"_s);
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "available" : "no model");
        simLanguageModel().setAvailability(available
                                               ? LanguageModelAvailability::available
                                               : LanguageModelAvailability::deviceNotEligible);
        // The availability is set first and the controller made afterwards, so each round opens a
        // window that starts with that state.
        controller_ = std::make_unique<SettingsWindowController>(test::windowServices(rig_));
        window().selectTab(SettingsWindowController::engineTab);
        SettingsRig::settle();
        const QWidget& engine = *window().pane(SettingsWindowController::engineTab);
        // Exactly one of the two hints may show. Without a model the plain hint is absent, the
        // other is present and the suggestions button is disabled; with a model all three are the
        // other way round.
        EXPECT_EQ(showsText(engine, test::text(u"settings.engine.formattingHint"_s)), available);
        EXPECT_EQ(showsText(engine, test::text(u"settings.engine.formattingHintUnavailable"_s)),
                  !available);
        window().selectTab(SettingsWindowController::vocabularyTab);
        SettingsRig::settle();
        EXPECT_EQ(window()
                      .pane(SettingsWindowController::vocabularyTab)
                      ->findChild<QPushButton*>(u"suggestionsButton"_s)
                      ->isEnabled(),
                  available);
    }
}

} // namespace
} // namespace pemroy
