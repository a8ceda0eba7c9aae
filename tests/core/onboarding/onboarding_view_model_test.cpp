/*
 * Drives OnboardingViewModel over the rig's simulated platform and checks which step it opens on,
 * when Next is open, how its two polls behave, and what it reports for permissions, the trial
 * input and a relaunch. A test arranges the simulators first and then calls sync(), which builds
 * the view model on first use and lets its started tasks answer. The sim...() functions and the
 * rig's platform scope reach the same state the view model reads, so a test can change the
 * platform under a living view model. It then fires a poll, makes a request or refreshes before it
 * looks again.
 */
#include "core/onboarding/onboarding_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/localization/format_localized.h"
#include "core/onboarding/onboarding_test_rig.h"
#include "core/system/app_relauncher.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::OnboardingRig;
using VM = OnboardingViewModel;

class OnboardingViewModelTest : public ::testing::Test {
protected:
    // Built on first use, so a test can arrange the platform before the constructor runs. After
    // viewModel_.reset() the next call builds a new one over the same rig, with the simulators and
    // stored settings as they stand.
    OnboardingViewModel& viewModel() {
        if (!viewModel_) {
            viewModel_ = rig_.makeViewModel();
        }
        return *viewModel_;
    }
    // The view's first appearance: the state read and the speech-model check answered.
    void sync() {
        viewModel().syncInitialState();
        // The check runs as a task and answers through the event loop, so the availability may be
        // read only after these passes.
        OnboardingRig::settle();
    }
    // Sets what the simulated system says about the microphone, not the view model's flag. False
    // means a denial that has already been given.
    void setMicrophone(bool granted) {
        simAudioInput().setMicrophoneAuthorization(granted ? MicrophoneAuthorization::authorized
                                                           : MicrophoneAuthorization::denied);
    }

    // Declared before viewModel_, so it is destroyed after it: the view model works on services
    // that live inside the rig.
    OnboardingRig rig_;
    std::unique_ptr<OnboardingViewModel> viewModel_;
};

// The microphone is looked at before Accessibility, so trust alone still opens the microphone
// step. With both granted the speech-model step opens whether or not the model is installed; an
// installed model does not carry the user past it.
TEST_F(OnboardingViewModelTest, StartsAtTheFirstMissingPermissionElseAtTheSpeechModel) {
    struct Case {
        const char* name;
        bool microphone;
        bool trusted;
        bool modelInstalled;
        int step;
    };
    const Case cases[] = {
        {"nothing granted", false, false, false, VM::kMicrophoneStep},
        {"only Accessibility", false, true, true, VM::kMicrophoneStep},
        {"only the microphone", true, false, true, VM::kAccessibilityStep},
        {"both, model missing", true, true, false, VM::kSpeechModelStep},
        {"both, model ready", true, true, true, VM::kSpeechModelStep},
    };
    for (const Case& c : cases) {
        setMicrophone(c.microphone);
        simAccessibility().setTrusted(c.trusted);
        // An empty list leaves en-US offered but not installed, which is why the rows without a
        // model expect needsDownload and not an unsupported language.
        simSpeechEngine().setInstalledLocales(c.modelInstalled ? QStringList{u"en-US"_s}
                                                               : QStringList{});
        // A new view model for each row; otherwise the step and flags of the previous row would be
        // the starting point.
        viewModel_.reset();
        sync();
        EXPECT_EQ(viewModel().currentStep(), c.step) << c.name;
        EXPECT_EQ(viewModel().microphoneGranted(), c.microphone) << c.name;
        EXPECT_EQ(viewModel().accessibilityGranted(), c.trusted) << c.name;
        EXPECT_EQ(viewModel().speechModelStep().availability(),
                  c.modelInstalled ? SpeechModelAvailability::ready
                                   : SpeechModelAvailability::needsDownload)
            << c.name;
    }
}

TEST_F(OnboardingViewModelTest, EachStepLetsTheUserGoOnOnlyWhenItsConditionHolds) {
    setMicrophone(false);
    simAccessibility().setTrusted(false);
    simSpeechEngine().setInstalledLocales({});
    sync();
    // Walked with Next, which the model never refuses (the view disables the button).
    const bool closed[] = {false, false, false, true, false};
    // closed holds the canProceed() value expected at each index: with nothing granted, installed
    // or tested, only index 3 is open. goNext() runs once per step, so its last call is made at
    // the last step and must leave the index alone.
    for (int step = 0; step < VM::kStepCount; ++step) {
        EXPECT_EQ(viewModel().currentStep(), step);
        EXPECT_EQ(viewModel().canProceed(), closed[step]) << "step " << step;
        viewModel().goNext();
    }
    EXPECT_EQ(viewModel().currentStep(), VM::kTestStep) << "Next at the last step stays";

    // Each condition met, from the last step backwards.
    viewModel().setTestInput(u"hello"_s);
    viewModel().runTest();
    EXPECT_TRUE(viewModel().canProceed());
    // Two steps back from the test step, index 4 to index 2, passing the one that is open without
    // any condition.
    viewModel().goBack();
    viewModel().goBack();
    ASSERT_EQ(viewModel().currentStep(), VM::kSpeechModelStep);
    SpeechModelStepViewModel& model = viewModel().speechModelStep();
    model.setSkippedByUser(true);
    EXPECT_TRUE(viewModel().canProceed()) << "skipped";
    // Taken back so that the checks below depend on the availability alone; a skip left on would
    // hold Next open for the unsupported language too.
    model.setSkippedByUser(false);
    // Reads the language setting and the installed models again and waits for the answer. The
    // ASSERT_TRUE leaves only the lambda, so the test goes on after a check that never ends, with
    // the failure recorded.
    const auto checkModel = [&model] {
        QCoro::Task<void> check = model.refresh();
        ASSERT_TRUE(test::spinUntilReady(check));
    };
    // The simulated engine does not offer Japanese, so there is nothing to download and Next stays
    // closed until the user skips or changes the language.
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"ja-JP"_s);
    checkModel();
    EXPECT_FALSE(viewModel().canProceed()) << "unsupported language";
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    simSpeechEngine().setInstalledLocales({u"en-US"_s});
    checkModel();
    EXPECT_TRUE(viewModel().canProceed()) << "model ready";
    // Two steps lead from index 2 to index 0; the third call is the one that must change nothing.
    for (int i = 0; i < 3; ++i) {
        viewModel().goBack();
    }
    EXPECT_EQ(viewModel().currentStep(), VM::kMicrophoneStep) << "Back at the first step stays";
}

TEST_F(OnboardingViewModelTest, TheAccessibilityPollMovesOnOnlyFromItsOwnStepAndStopsItself) {
    simAccessibility().setTrusted(false);
    sync();
    ASSERT_EQ(viewModel().currentStep(), VM::kAccessibilityStep);
    viewModel().startAccessibilityPolling();
    // Kept to tell a poll that goes on (same pointer) from one that was stopped (null) or started
    // anew (another pointer).
    QTimer* const timer = viewModel().accessibilityPollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1500);
    EXPECT_TRUE(timer->isActive());

    // Fires the timeout by hand, so the test does not wait for the 1500 ms interval.
    OnboardingRig::tick(timer);
    EXPECT_EQ(viewModel().currentStep(), VM::kAccessibilityStep) << "still untrusted";
    EXPECT_EQ(viewModel().accessibilityPollTimer(), timer) << "the poll goes on";

    simAccessibility().setTrusted(true);
    OnboardingRig::tick(timer);
    EXPECT_TRUE(viewModel().accessibilityGranted());
    EXPECT_EQ(viewModel().currentStep(), VM::kSpeechModelStep);
    EXPECT_EQ(viewModel().accessibilityPollTimer(), nullptr);

    // Granted while the user is on another step: the flag, not the step.
    simAccessibility().setTrusted(false);
    // The same view model reads the state again: the microphone is still granted and trust is
    // gone, so it returns from the speech-model step to the Accessibility step. One step back then
    // puts the user elsewhere while the poll runs.
    sync();
    viewModel().goBack();
    ASSERT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);
    viewModel().startAccessibilityPolling();
    simAccessibility().setTrusted(true);
    // tick() throws on a null timer, so a poll that did not start ends the test here and does not
    // pass unnoticed.
    OnboardingRig::tick(viewModel().accessibilityPollTimer());
    EXPECT_TRUE(viewModel().accessibilityGranted());
    EXPECT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);
    EXPECT_EQ(viewModel().accessibilityPollTimer(), nullptr);
}

TEST_F(OnboardingViewModelTest, TheLanguageModelPollFollowsTheStatusAndNeverStopsItself) {
    simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
    sync();
    EXPECT_EQ(viewModel().languageModelStatus(), LanguageModelStatus::languageModelNotEnabled);
    // Saved because a model that becomes available must change the status only, never the step the
    // user is on.
    const int step = viewModel().currentStep();
    viewModel().startLanguageModelPolling();
    QTimer* const timer = viewModel().languageModelPollTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 2000);
    simLanguageModel().setAvailability(LanguageModelAvailability::available);
    OnboardingRig::tick(timer);
    EXPECT_EQ(viewModel().languageModelStatus(), LanguageModelStatus::available);
    // A second tick after the good answer: the Accessibility poll would have ended by now, while
    // this one must keep its timer, since the model can be switched off again.
    OnboardingRig::tick(timer);
    EXPECT_EQ(viewModel().languageModelPollTimer(), timer);
    EXPECT_EQ(viewModel().currentStep(), step);
    // A second start replaces the running timer.
    viewModel().startLanguageModelPolling();
    OnboardingRig::settle();
    EXPECT_NE(viewModel().languageModelPollTimer(), nullptr);
    // The old pointer is only compared here, not followed, because the timer behind it may be gone
    // after the restart.
    EXPECT_NE(viewModel().languageModelPollTimer(), timer);
    viewModel().stopLanguageModelPolling();
    EXPECT_EQ(viewModel().languageModelPollTimer(), nullptr);
    // Stopping when no poll runs must be accepted as well.
    viewModel().stopLanguageModelPolling();
}

TEST_F(OnboardingViewModelTest, TheLanguageModelIsAskedAboutTheLanguageTheAutomaticSettingMeans) {
    // A model that knows only Japanese: asking about "system" would find it unsupported.
    simLanguageModel().setAvailability(LanguageModelAvailability::available);
    simLanguageModel().setSupportedLanguages({u"ja"_s});
    // The automatic setting resolves to ja-JP while the model lists plain ja, so the match must
    // hold without the region.
    simLanguages().setPreferredLanguages({u"ja-JP"_s});
    sync();
    EXPECT_EQ(viewModel().languageModelStatus(), LanguageModelStatus::available);
    // An explicit language wins over the preferred one, and the model does not know English. The
    // status is asked for again before it is read.
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    viewModel().refreshLanguageModelStatus();
    EXPECT_EQ(viewModel().languageModelStatus(), LanguageModelStatus::unsupportedLocale);
}

TEST_F(OnboardingViewModelTest, TheMicrophoneRequestShowsItsLoadingStateUntilTheAnswer) {
    setMicrophone(false);
    sync();
    // Keeps the system's answer back, which leaves a moment between request and answer in which
    // the loading state can be seen.
    simAudioInput().holdMicrophoneRequests(true);
    // The task runs at once up to its wait for the answer, so isLoading() is already true here
    // without a pass of the event loop.
    QCoro::Task<void> request = viewModel().requestMicrophonePermission();
    EXPECT_TRUE(viewModel().isLoading());
    EXPECT_EQ(simAudioInput().pendingMicrophoneRequestCount(), 1);

    simAudioInput().answerMicrophoneRequests(MicrophoneAuthorization::denied);
    ASSERT_TRUE(test::spinUntilReady(request));
    EXPECT_FALSE(viewModel().isLoading());
    EXPECT_FALSE(viewModel().microphoneGranted());
    EXPECT_FALSE(viewModel().canProceed());
    const QString required = test::text(u"onboarding.error.microphonePermissionRequired"_s);
    EXPECT_EQ(viewModel().errorMessage(), required);

    // A later grant keeps the message and the step: the user presses Next.
    QCoro::Task<void> again = viewModel().requestMicrophonePermission();
    // Requests are still held, so the second one also waits for an answer given by hand.
    simAudioInput().answerMicrophoneRequests(MicrophoneAuthorization::authorized);
    ASSERT_TRUE(test::spinUntilReady(again));
    EXPECT_TRUE(viewModel().microphoneGranted());
    EXPECT_TRUE(viewModel().canProceed());
    EXPECT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);
    EXPECT_EQ(viewModel().errorMessage(), required);
}

TEST_F(OnboardingViewModelTest, OpeningAccessibilitySettingsAsksForTrustFirst) {
    simAccessibility().setTrusted(false);
    sync();
    // Still untrusted after the request, so the desktop's settings are opened as the second
    // resort.
    viewModel().openAccessibilitySettings();
    EXPECT_EQ(simAccessibility().trustRequests(), 1);
    EXPECT_EQ(rig_.accessibilitySettingsOpened, 1);
    EXPECT_FALSE(viewModel().accessibilityGranted());
    simAccessibility().setTrusted(true);
    viewModel().openAccessibilitySettings();
    EXPECT_EQ(rig_.accessibilitySettingsOpened, 1) << "trusted: nothing to open";
    EXPECT_TRUE(viewModel().accessibilityGranted());
}

// The step's button switches the desktop's accessibility on itself; the desktop's settings
// open only when that is not enough.
TEST_F(OnboardingViewModelTest, AccessibilityButtonTurnsTheDesktopSwitchOn) {
    // With the switch off the desktop counts as not granting access. The button turns it on, which
    // is enough by itself, so the settings count stays at zero.
    simAccessibility().setAccessibilitySwitch(false);
    sync();
    ASSERT_FALSE(viewModel().accessibilityGranted());
    viewModel().openAccessibilitySettings();
    EXPECT_TRUE(simAccessibility().accessibilitySwitch());
    EXPECT_TRUE(viewModel().accessibilityGranted());
    EXPECT_EQ(rig_.accessibilitySettingsOpened, 0);
}

TEST_F(OnboardingViewModelTest, TheTestNeedsNonBlankInputAndClearsEveryEarlierMessage) {
    setMicrophone(false);
    sync();
    // Puts a microphone message in place first, so that the input message has to replace it and
    // the successful run has to remove it.
    QCoro::Task<void> refused = viewModel().requestMicrophonePermission();
    ASSERT_TRUE(test::spinUntilReady(refused));
    ASSERT_TRUE(viewModel().errorMessage().has_value());

    // A null string, plain spaces and mixed line breaks and tabs all count as blank. Spaces around
    // real text, as in the last input below, do not.
    for (const QString& blank : {QString(), u"   "_s, u" \n\t \r\n"_s}) {
        viewModel().setTestInput(blank);
        viewModel().runTest();
        EXPECT_EQ(viewModel().errorMessage(), test::text(u"onboarding.error.testInputRequired"_s));
        EXPECT_FALSE(viewModel().testCompleted());
    }
    viewModel().setTestInput(u"  hello world "_s);
    viewModel().runTest();
    EXPECT_TRUE(viewModel().testCompleted());
    EXPECT_EQ(viewModel().errorMessage(), std::nullopt);
}

TEST_F(OnboardingViewModelTest, RelaunchStartsTheNewInstanceAndSaysWhyWhenItCannotStart) {
    sync();
    viewModel().relaunchApp();
    // One entry for each started instance, holding its arguments: the take-over option followed by
    // this process's id in decimal.
    const QList<QStringList> started{
        {AppRelauncher::kTakeOverOption, QString::number(QCoreApplication::applicationPid())}};
    EXPECT_EQ(simRelauncher().startedSuccessors(), started);
    EXPECT_EQ(simRelauncher().quitRequests(), 1);
    EXPECT_EQ(viewModel().errorMessage(), std::nullopt);

    // The start now fails. The quit count must stay at the 1 of the first relaunch, because
    // quitting without a successor would leave the user with no program, and the system's reason
    // is put into the message.
    simRelauncher().setLaunchError(u"No such file or directory"_s);
    viewModel().relaunchApp();
    EXPECT_EQ(simRelauncher().quitRequests(), 1) << "the program keeps running";
    EXPECT_EQ(viewModel().errorMessage(),
              formatLocalized(test::text(u"onboarding.error.relaunchFailed"_s),
                              {u"No such file or directory"_s}));
}

TEST_F(OnboardingViewModelTest, AnnouncesOnlyChanges) {
    sync();
    int changes = 0;
    // Connected after sync(), so the changes made by the first read are not counted.
    QObject::connect(&viewModel(), &OnboardingViewModel::changed, [&changes] { ++changes; });
    viewModel().setTestInput(u"a"_s);
    // The same value again must stay silent, which keeps the count at 1.
    viewModel().setTestInput(u"a"_s);
    EXPECT_EQ(changes, 1);
    // A change inside the nested step has to be passed on by the outer view model, or the view
    // would not look at canProceed() again.
    viewModel().speechModelStep().setSkippedByUser(true);
    EXPECT_EQ(changes, 2) << "the speech-model step decides the Next button";
}

} // namespace
} // namespace pemroy
