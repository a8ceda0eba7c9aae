#include "app/app_delegate.h"

#include "app/dictation_test_rig.h"
#include "core/coding/settings_keys.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "core/localization/format_localized.h"
#include "support/log_lines.h"
#include "support/texts.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_controller.h"

#include <QGuiApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using S = DictationState;
using test::DictationRig;

constexpr quint32 kEscape = 53;
constexpr quint32 kReturn = 36;
constexpr quint32 kKeypadEnter = 76;

int logCount(const QString& fragment) {
    return test::loggedLineCount(fragment, 400);
}

TEST(AppDelegateTest, LaunchLeavesTheDictationReadyWithItsHotkeysAndNoPanel) {
    DictationRig rig;
    AppDelegate& delegate = rig.launch();
    DictationRig::settle();

    EXPECT_EQ(rig.state(), S::ready);
    EXPECT_EQ(delegate.menuBarController()->currentState(), S::ready);
    EXPECT_TRUE(simHotkeys().isRegistered(test::kHotkeyKeyCode, test::kHotkeyModifiers));
    EXPECT_TRUE(simHotkeys().isRegistered(17, 0x1A00)); // the translation hotkey
    EXPECT_FALSE(simHotkeys().isRegistered(kEscape, 0));
    EXPECT_FALSE(rig.program->panel.panel()->isVisible());
    EXPECT_EQ(rig.program->permissions.microphoneStatus(), PermissionStatus::granted);
    EXPECT_EQ(rig.program->permissions.accessibilityStatus(), PermissionStatus::granted);
    // Nothing shows the permission: the idle program does not wake up to ask for it.
    EXPECT_EQ(rig.program->permissions.monitoringTimer(), nullptr);
    // Accessibility was found trusted at launch, so the hotkeys were registered once more.
    EXPECT_EQ(logCount(QStringLiteral("Accessibility granted, hotkey re-registered")), 1);
    EXPECT_TRUE(rig.alerts.empty());
    EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());

    delegate.applicationWillTerminate();
    EXPECT_TRUE(simHotkeys().registrations().empty());
}

// A user who kept the dictation hotkey on an earlier default and stored Ctrl+Alt+Space (now
// the default dictation hotkey) for translation: translation keeps it, and one alert names the
// chord dictation took, once, although the launch registers the hotkeys twice.
TEST(AppDelegateTest, ADictationHotkeyMovedOffTheTranslationHotkeyIsNamedOnce) {
    DictationRig rig;
    platform().defaults->setInteger(settings_keys::translationHotkeyKeyCode, 49);
    platform().defaults->setInteger(settings_keys::translationHotkeyModifierFlags, 0x1800);
    rig.launch();
    DictationRig::settle();
    EXPECT_TRUE(simHotkeys().isRegistered(49, 0x1A00)); // dictation: Ctrl+Alt+Shift+Space
    EXPECT_TRUE(simHotkeys().isRegistered(49, 0x1800)); // translation, as stored
    ASSERT_EQ(rig.alerts.size(), 1u);
    EXPECT_EQ(rig.alerts[0].title,
              test::text(QStringLiteral("hotkey.dictationMoved.title"))
                  .replace(QStringLiteral("%@"), QStringLiteral("Ctrl+Alt+Shift+Space")));
    EXPECT_EQ(rig.alerts[0].informativeText,
              formatLocalized(
                  test::text(QStringLiteral("hotkey.dictationMoved.detail")),
                  {QStringLiteral("Ctrl+Alt+Space"), QStringLiteral("Ctrl+Alt+Shift+Space")}));
    EXPECT_EQ(rig.alerts[0].buttons.size(), 2);
}

TEST(AppDelegateTest, AnUnregistrableHotkeyShowsOneAlert) {
    const QString changeInSettings =
        test::text(QStringLiteral("hotkey.alert.detail.changeInSettings"));
    const QString defaultTitle =
        test::text(QStringLiteral("dictation.error.hotkeyRegistrationFailed"));
    {
        SCOPED_TRACE("refused at launch and again once Accessibility is found trusted");
        DictationRig rig;
        simHotkeys().refuse(test::kHotkeyKeyCode, test::kHotkeyModifiers,
                            HotkeyStatus::alreadyInUse);
        rig.launch();
        DictationRig::settle();
        EXPECT_EQ(logCount(QStringLiteral("Failed to register dictation hotkey")), 2);
        // The registration that followed Accessibility failed, and the log says so.
        EXPECT_EQ(logCount(QStringLiteral("Accessibility granted, hotkey re-registered")), 0);
        EXPECT_EQ(logCount(QStringLiteral("Accessibility granted, but a hotkey could not be "
                                          "registered")),
                  1);
        ASSERT_EQ(rig.alerts.size(), 1u);
        EXPECT_EQ(rig.alerts[0].title, defaultTitle);
        // The alert names the chord that could not be registered, then why.
        EXPECT_EQ(rig.alerts[0].informativeText,
                  test::text(QStringLiteral("hotkey.registrationFailed.named"))
                          .replace(QStringLiteral("%@"), QStringLiteral("Ctrl+Alt+Space")) +
                      QStringLiteral("\n") +
                      test::text(QStringLiteral("hotkey.registrationFailed.reason.alreadyInUse")));
        EXPECT_EQ(rig.alerts[0].buttons.size(), 2);
        // A later failure, once that alert is answered, shows again.
        emit rig.delegate->applicationEvents().hotkeyDidChange();
        DictationRig::settle();
        EXPECT_EQ(rig.alerts.size(), 2u);
    }
    {
        SCOPED_TRACE("a failure notice without its error");
        DictationRig rig;
        rig.launch();
        DictationRig::settle();
        emit rig.delegate->applicationEvents().hotkeyRegistrationDidFail(std::nullopt);
        DictationRig::settle();
        ASSERT_EQ(rig.alerts.size(), 1u);
        EXPECT_EQ(rig.alerts[0].title, defaultTitle);
        EXPECT_EQ(rig.alerts[0].informativeText, changeInSettings);
    }
}

TEST(AppDelegateTest, EscapeReturnAndEnterEndAHandsFreeRecordingOnlyWhileRecording) {
    for (const quint32 key : {kEscape, kReturn, kKeypadEnter}) {
        SCOPED_TRACE(key);
        DictationRig rig;
        // With a registered repository "@" is a hotkey too while recording; the keys that end
        // the recording are registered beside it.
        SettingsStore(*platform().defaults, rig.events)
            .setMentionRepositories({RegisteredRepository{
                QUuid::createUuid(), QStringLiteral("/tmp/repo"), QStringLiteral("repo")}});
        rig.launch();
        ASSERT_TRUE(rig.startRecording());
        rig.clock.advance(300ms);
        rig.release();
        ASSERT_TRUE(rig.speak(1.0));
        ASSERT_TRUE(test::spinUntil([key] { return simHotkeys().isRegistered(key, 0); }));
        EXPECT_TRUE(simHotkeys().isRegistered(19, 0x200));

        simHotkeys().press(key, 0);
        simHotkeys().release(key, 0);
        ASSERT_TRUE(rig.waitForEnd());
        EXPECT_EQ(rig.states, DictationRig::completedDictation());
        EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
        EXPECT_FALSE(rig.program->panel.panel()->isVisible());
        ASSERT_TRUE(test::spinUntil([key] { return !simHotkeys().isRegistered(key, 0); }));
        EXPECT_FALSE(simHotkeys().press(key, 0).has_value());
    }
}

// The desktop replaced its accessibility bus: only a new process reads the programs' fields
// again, so the program starts itself again, once, but never in the middle of a dictation: the
// one under way is finished and its text inserted first.
TEST(AppDelegateTest, AReplacedAccessibilityBusRestartsTheProgramOnceNoDictationIsUnderWay) {
    DictationRig rig;
    rig.launch();
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(rig.speak(1.0));
    simAccessibility().replaceAccessibilityBus();
    DictationRig::settle();
    EXPECT_TRUE(simRelauncher().startedSuccessors().isEmpty());
    EXPECT_EQ(rig.state(), S::recording);

    rig.clock.advance(1200ms);
    rig.release();
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_EQ(rig.states, DictationRig::completedDictation());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
    ASSERT_TRUE(test::spinUntil([] { return simRelauncher().quitRequests() == 1; }));
    EXPECT_EQ(simRelauncher().startedSuccessors().size(), 1);

    // Told again (another check of the access), it does not start a second one.
    simAccessibility().setAccessibilitySwitch(false);
    simAccessibility().setAccessibilitySwitch(true);
    DictationRig::settle();
    EXPECT_EQ(simRelauncher().startedSuccessors().size(), 1);
}

// A restart brings the settings window back as the user left it: open, on the tab that was
// open, whatever tab the new window would start on.
TEST(AppDelegateTest, ARestartBringsTheSettingsWindowBackOnTheTabThatWasOpen) {
    DictationRig rig;
    AppDelegate& delegate = rig.launch();
    delegate.showSettings();
    SettingsWindow* window = rig.root->settingsWindow().window();
    ASSERT_NE(window, nullptr);
    window->selectTab(SettingsWindowController::vocabularyTab);
    const std::optional<RestartHandover> handedOver =
        RestartHandover::fromJson(delegate.handover().toJson());
    ASSERT_TRUE(handedOver.has_value());
    EXPECT_TRUE(handedOver->settingsOpen);

    // As the new instance finds its window: closed, on the General tab.
    window->selectTab(SettingsWindowController::generalTab);
    window->hide();
    delegate.takeOver(*handedOver);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->selectedTab(), SettingsWindowController::vocabularyTab);
}

TEST(AppDelegateTest, TheStatusMenuStartsAHandsFreeRecordingAndStopsIt) {
    DictationRig rig;
    AppDelegate& delegate = rig.launch();
    simSpeechEngine().setSlowResultsScript(rig.fileScript);
    delegate.menuBarController()->startDictation();
    ASSERT_TRUE(rig.waitFor(S::recording));
    ASSERT_TRUE(test::spinUntil([] { return simAudioInput().isCapturing(); }));
    rig.noteLiveRecognition();
    ASSERT_TRUE(rig.speak(1.0));
    EXPECT_EQ(rig.state(), S::recording);

    delegate.menuBarController()->startDictation();
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_EQ(rig.states, DictationRig::completedDictation());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
}

TEST(AppDelegateTest, AnEditedHotkeyIsRegisteredInPlaceOfTheOldOne) {
    DictationRig rig;
    rig.launch();
    DictationRig::settle();
    platform().defaults->setInteger(settings_keys::hotkeyKeyCode, 2);
    platform().defaults->setInteger(settings_keys::hotkeyModifierFlags, 0x1000);
    emit rig.delegate->applicationEvents().hotkeyDidChange();
    DictationRig::settle();
    EXPECT_TRUE(simHotkeys().isRegistered(2, 0x1000));
    EXPECT_FALSE(simHotkeys().isRegistered(test::kHotkeyKeyCode, test::kHotkeyModifiers));
    EXPECT_TRUE(rig.alerts.empty());
}

// The first press would otherwise wait for the recogniser's model to load.
TEST(AppDelegateTest, TheRecogniserIsPreparedOnceReadyAndAfterASpeechLanguageChange) {
    DictationRig rig;
    simSpeechEngine().setSupportedLocales({QStringLiteral("en-US"), QStringLiteral("ja-JP")});
    simSpeechEngine().setInstalledLocales({QStringLiteral("en-US")});
    simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
    rig.launch();
    DictationRig::settle();
    SettingsStore& settings = rig.program->settings;
    settings.setSttLocale(SpeechRecognitionLocale::english);
    DictationRig::settle();
    // Japanese has no model here: nothing to prepare.
    settings.setSttLocale(SpeechRecognitionLocale::japanese);
    DictationRig::settle();
    // Unchanged: nothing announced, nothing prepared.
    settings.setSttLocale(SpeechRecognitionLocale::japanese);
    DictationRig::settle();
    EXPECT_EQ(simSpeechEngine().preparedLocales(),
              (QStringList{QStringLiteral("en-US"), QStringLiteral("en-US")}));
}

// The user's terms reach the recogniser before the first press and again after every edit,
// never at a press.
TEST(AppDelegateTest, TheRecogniserGetsTheVocabularyOnceReadyAndAfterEveryEdit) {
    DictationRig rig;
    SettingsStore(*platform().defaults, rig.events)
        .replaceVocabularyScope(std::nullopt, std::nullopt, {QStringLiteral("Kubernetes")}, {});
    rig.launch();
    DictationRig::settle();
    ASSERT_EQ(simSpeechEngine().vocabularies(), QList<QStringList>{{"Kubernetes"}});

    SettingsStore& settings = rig.program->settings;
    settings.setAppVocabulary(QStringLiteral("com.example.editor"), QStringLiteral("Editor"),
                              {QStringLiteral("Redis")});
    DictationRig::settle();
    EXPECT_EQ(simSpeechEngine().vocabularies().last(), (QStringList{"Kubernetes", "Redis"}));
    const qsizetype beforeDictation = simSpeechEngine().vocabularies().size();

    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(simSpeechEngine().vocabularies().size(), beforeDictation);
}

} // namespace
} // namespace pemroy
