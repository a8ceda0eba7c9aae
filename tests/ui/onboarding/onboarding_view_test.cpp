/*
 * Walks the onboarding window through its five steps against simulated audio, accessibility,
 * speech and language model services. A test sets what a service will answer, opens the window or
 * moves to a step, lets the event loop settle, then finds labels and buttons by object name and
 * compares them with the localized texts. The controller makes its window when it is first shown,
 * so the helpers that reach into the window or its view model need open() first. Tests that go
 * through several languages or availabilities build a new controller for each.
 */
#include "ui/onboarding/onboarding_view.h"

#include "core/coding/settings_keys.h"
#include "core/localization/format_localized.h"
#include "core/onboarding/onboarding_test_rig.h"
#include "support/render_folder.h"
#include "support/shown_texts.h"
#include "support/texts.h"
#include "ui/onboarding/onboarding_navigation_bar.h"
#include "ui/onboarding/onboarding_page_dots.h"
#include "ui/onboarding/onboarding_speech_model_step_view.h"
#include "ui/onboarding/onboarding_window_controller.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::OnboardingRig;
using VM = OnboardingViewModel;

class OnboardingViewTest : public ::testing::Test {
protected:
    // The starting point for the tests: Japanese texts, and neither permission nor a language
    // model. Members are initialized before this body runs, so controller_ already exists here;
    // its window does not, and is made after these values are set.
    OnboardingViewTest() {
        rig_.platformScope->defaults->setString(settings_keys::displayLanguage, u"ja"_s);
        simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::denied);
        simAccessibility().setTrusted(false);
        simLanguageModel().setAvailability(LanguageModelAvailability::deviceNotEligible);
    }
    ~OnboardingViewTest() override {
        // The window goes before the services it uses.
        controller_.reset();
    }

    // The reference belongs to the current controller_ and dies with it, so it must be taken again
    // after controller_ is replaced.
    OnboardingView& open() {
        controller_->show();
        OnboardingRig::settle();
        return *controller_->window();
    }
    OnboardingViewModel& viewModel() { return controller_->window()->viewModel(); }
    // Moves one step at a time through the view model and not the buttons, so it also passes steps
    // whose Next button is disabled, such as a denied microphone. The loops end only when
    // currentStep() arrives, so step must be a real one.
    void goTo(int step) {
        while (viewModel().currentStep() < step) {
            viewModel().goNext();
        }
        while (viewModel().currentStep() > step) {
            viewModel().goBack();
        }
        OnboardingRig::settle();
    }

    // A named part inside a named step (or the whole window); a missing one ends the test.
    template <typename T = QWidget> T& part(const char* scope, const char* name) {
        QWidget* root = controller_->window();
        // Names such as "title" and "description" occur in several steps, so a search from the
        // window alone could return the wrong step's part. Without a scope the whole window is
        // searched.
        if (scope != nullptr) {
            root = root->findChild<QWidget*>(QString::fromLatin1(scope));
        }
        T* found = root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        // The search also matches the type, so a part of another class counts as missing.
        // GoogleTest's ASSERT macros return without a value and cannot be used in a function that
        // returns a reference; GoogleTest reports the exception as a failure instead.
        if (found == nullptr) {
            throw std::runtime_error(std::string("no part named ") + name);
        }
        return *found;
    }
    QString label(const char* scope, const char* name) { return part<QLabel>(scope, name).text(); }
    QString button(const char* scope, const char* name) {
        return part<QPushButton>(scope, name).text();
    }
    bool shown(const char* scope, const char* name) {
        // Asks whether the part would be visible if the window were, so it detects hidden parts
        // and hidden steps without depending on the window being on screen.
        return part(scope, name).isVisibleTo(controller_->window());
    }

    // Keeps a picture of the window for a person to look at.
    void render(const QString& name) {
        QApplication::processEvents();
        const QPixmap picture = controller_->window()->grab();
        // ASSERT leaves only this helper; the calling test goes on with its other checks.
        ASSERT_FALSE(picture.isNull());
        const QDir renders = test::renderFolder(u"onboarding-renders"_s);
        EXPECT_TRUE(picture.save(renders.filePath(name + u".png"_s)));
    }

    std::unique_ptr<OnboardingWindowController> makeController() {
        // When the result is assigned to controller_, the new controller is built before the old
        // one is destroyed, so both exist for a moment on the same rig.
        auto controller =
            std::make_unique<OnboardingWindowController>(rig_.services(), rig_.desktop());
        rig_.countSettingsRequests(*controller);
        return controller;
    }

    // Must stay above controller_, whose initializer calls makeController() and uses the rig's
    // services.
    OnboardingRig rig_;
    std::unique_ptr<OnboardingWindowController> controller_ = makeController();
};

TEST_F(OnboardingViewTest, EveryStepShowsItsTextsInTheDisplayLanguage) {
    for (const QString& language : {u"ja"_s, u"en"_s}) {
        SCOPED_TRACE(language.toStdString());
        rig_.platformScope->defaults->setString(settings_keys::displayLanguage, language);
        // A new controller starts again at the first step with a new window, so the second
        // language does not inherit the last step of the first.
        controller_ = makeController();
        const auto t = [](const char* key) { return test::text(QString::fromLatin1(key)); };
        OnboardingView& window = open();
        EXPECT_EQ(window.windowTitle(), t("onboarding.window.title"));
        EXPECT_EQ(window.size(), QSize(560, 560));
        EXPECT_EQ(label(nullptr, "footnote"), t("onboarding.footnote.localProcessing"));

        ASSERT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);
        EXPECT_EQ(label("microphoneStep", "title"), t("onboarding.microphone.title"));
        EXPECT_EQ(label("microphoneStep", "description"), t("onboarding.microphone.description"));
        EXPECT_EQ(button("microphoneStep", "allowButton"), t("onboarding.microphone.allowButton"));
        EXPECT_FALSE(shown("microphoneStep", "granted"));
        EXPECT_FALSE(shown("navigationBar", "backButton"));
        EXPECT_EQ(button("navigationBar", "nextButton"), t("onboarding.nav.next"));
        // The microphone was denied in the constructor, so the step is not done and Next stays
        // disabled. Back is hidden because this is the first step.
        EXPECT_FALSE(part("navigationBar", "nextButton").isEnabled());
        render(u"0-microphone-"_s + language);

        goTo(VM::kAccessibilityStep);
        EXPECT_EQ(label("accessibilityStep", "title"), t("onboarding.accessibility.title"));
        EXPECT_EQ(button("accessibilityStep", "openSettingsButton"),
                  t("onboarding.accessibility.allowButton"));
        EXPECT_EQ(label("accessibilityStep", "waitingHint"),
                  t("onboarding.accessibility.waitingHint"));
        EXPECT_EQ(label("accessibilityStep", "restartHint"),
                  t("onboarding.accessibility.restartHint"));
        EXPECT_EQ(button("accessibilityStep", "relaunchButton"),
                  t("onboarding.accessibility.relaunchButton"));
        EXPECT_EQ(button("navigationBar", "backButton"), t("onboarding.nav.back"));
        render(u"1-accessibility-"_s + language);

        goTo(VM::kSpeechModelStep);
        // The speech model is checked asynchronously; the guidance and the buttons below are those
        // of the finished check.
        ASSERT_TRUE(test::spinUntil([&] { return !viewModel().speechModelStep().isChecking(); }));
        EXPECT_EQ(label("speechModelStep", "title"), t("onboarding.speechModel.title"));
        // The locale's name goes into the placeholder as "English (US)" in both runs; only the
        // sentence around it is translated.
        EXPECT_EQ(label("speechModelStep", "guidance"),
                  formatLocalized(t("onboarding.speechModel.status.ready"), {u"English (US)"_s}));
        EXPECT_FALSE(shown("speechModelStep", "skipButton")) << "a ready model needs no skip";
        EXPECT_TRUE(part("navigationBar", "nextButton").isEnabled());
        render(u"2-speech-model-"_s + language);

        goTo(VM::kLanguageModelStep);
        EXPECT_EQ(label("languageModelStep", "title"), t("onboarding.appleIntelligence.title"));
        EXPECT_EQ(label("languageModelStep", "description"),
                  t("appleFoundationModel.guidance.deviceNotEligible"));
        EXPECT_EQ(label("languageModelStep", "skipHint"),
                  t("onboarding.appleIntelligence.skipHint"));
        render(u"3-language-model-"_s + language);

        goTo(VM::kTestStep);
        EXPECT_EQ(label("testStep", "title"), t("onboarding.test.title"));
        EXPECT_EQ(label("testStep", "instructionsTitle"), t("onboarding.test.instructions.title"));
        EXPECT_EQ(label("testStep", "instruction1Text"), t("onboarding.test.instructions.step1"));
        // No hotkey has been stored in this test, so the instruction names the default one.
        EXPECT_EQ(label("testStep", "instruction2Text"),
                  formatLocalized(t("onboarding.test.instructions.step2"), {u"Ctrl+Alt+Space"_s}));
        EXPECT_EQ(part<QLineEdit>("testStep", "testField").placeholderText(),
                  t("onboarding.test.placeholder"));
        EXPECT_EQ(button("testStep", "confirmButton"), t("onboarding.test.confirmButton"));
        // On the last step Done stands in for Next, and it stays disabled until the test has been
        // completed.
        EXPECT_FALSE(shown("navigationBar", "nextButton"));
        EXPECT_EQ(button("navigationBar", "doneButton"), t("onboarding.nav.done"));
        EXPECT_FALSE(part("navigationBar", "doneButton").isEnabled());
        render(u"4-test-"_s + language);
    }
}

// Every step in every display language at the window's fixed size: each wrapped line has the
// height it needs, and the fonts draw every character.
TEST_F(OnboardingViewTest, NoTextIsCutOrDrawnAsABoxInAnyDisplayLanguage) {
    // Replaces the constructor's deviceNotEligible, so this test measures another guidance text
    // than the one above.
    simLanguageModel().setAvailability(LanguageModelAvailability::modelNotReady);
    for (const DisplayLanguage language : allDisplayLanguages()) {
        if (language == DisplayLanguage::system) {
            continue;
        }
        rig_.platformScope->defaults->setString(settings_keys::displayLanguage, toRaw(language));
        controller_ = makeController();
        OnboardingView& window = open();
        const auto check = [&](const std::string& where) {
            SCOPED_TRACE(toRaw(language).toStdString() + ": " + where);
            // Layout must be finished before the labels are measured, or a label could be judged
            // by the size it had for its previous text.
            OnboardingRig::settle();
            EXPECT_EQ(test::cutLabels(window).join(u"\n").toStdString(), "");
            EXPECT_EQ(test::undrawableTexts(window).join(u"\n").toStdString(), "");
        };
        // Starts at the first step and stops before kStepCount, which is one past the last. The
        // window is left on the test step, where the lines below need it.
        for (int step = VM::kMicrophoneStep; step < VM::kStepCount; ++step) {
            goTo(step);
            check("step " + std::to_string(step));
        }
        // The test step's other lines: its error, then its completion.
        part<QPushButton>("testStep", "confirmButton").click();
        check("a blank test");
        part<QLineEdit>("testStep", "testField").setText(u"hello"_s);
        part<QPushButton>("testStep", "confirmButton").click();
        check("a completed test");
    }
}

TEST_F(OnboardingViewTest, TheTestInstructionNamesTheConfiguredHotkey) {
    rig_.platformScope->defaults->setInteger(settings_keys::hotkeyKeyCode, 2); // D
    // Four modifier bits come out as four names, joined with "+" and followed by the key. They are
    // stored before open(), so the window is built with this hotkey already set.
    rig_.platformScope->defaults->setInteger(settings_keys::hotkeyModifierFlags,
                                             0x1000 | 0x800 | 0x200 | 0x100);
    open();
    goTo(VM::kTestStep);
    // The Japanese sentence is written out in full, unlike the texts looked up by key elsewhere,
    // so a new wording of that translation has to be made here too.
    EXPECT_EQ(label("testStep", "instruction2Text"),
              u"Ctrl+Alt+Shift+Super+D を押したまま、話します。"_s);
}

TEST_F(OnboardingViewTest, TheMicrophoneButtonWaitsForTheAnswerThenGivesWayToTheGrantedLabel) {
    open();
    // Holding the request keeps it unanswered, so the disabled button can be observed before the
    // answer is given below.
    simAudioInput().holdMicrophoneRequests(true);
    part<QPushButton>("microphoneStep", "allowButton").click();
    OnboardingRig::settle();
    EXPECT_FALSE(part("microphoneStep", "allowButton").isEnabled());
    simAudioInput().answerMicrophoneRequests(MicrophoneAuthorization::authorized);
    ASSERT_TRUE(test::spinUntil([&] { return viewModel().microphoneGranted(); }));
    OnboardingRig::settle();
    EXPECT_FALSE(shown("microphoneStep", "allowButton"));
    EXPECT_TRUE(shown("microphoneStep", "granted"));
    EXPECT_EQ(part<QLabel>("microphoneStep", "grantedText").text(),
              test::text(u"onboarding.microphone.granted"_s));
    EXPECT_TRUE(part("navigationBar", "nextButton").isEnabled());
    EXPECT_FALSE(shown("microphoneStep", "error"));
}

TEST_F(OnboardingViewTest, ThePollsRunOnlyWhileTheirStepIsOnScreen) {
    open();
    // A null timer means that the poll is not running. Each step is checked on entry or after
    // leaving, so a poll that outlived its step would be seen.
    EXPECT_NE(viewModel().microphonePollTimer(), nullptr);
    EXPECT_EQ(viewModel().accessibilityPollTimer(), nullptr);
    goTo(VM::kAccessibilityStep);
    EXPECT_EQ(viewModel().microphonePollTimer(), nullptr);
    EXPECT_NE(viewModel().accessibilityPollTimer(), nullptr);
    goTo(VM::kSpeechModelStep);
    EXPECT_EQ(viewModel().accessibilityPollTimer(), nullptr);
    goTo(VM::kLanguageModelStep);
    EXPECT_NE(viewModel().languageModelPollTimer(), nullptr);
    goTo(VM::kTestStep);
    EXPECT_EQ(viewModel().languageModelPollTimer(), nullptr);
    // Goes back from step 4 to step 1, which shows that the poll starts again on a second visit.
    goTo(VM::kAccessibilityStep);
    // The tick below uses this timer, so the test must stop here if there is none.
    ASSERT_NE(viewModel().accessibilityPollTimer(), nullptr);

    // Trust found while the step is shown: on to the speech model without a press.
    simAccessibility().setTrusted(true);
    // Fires the timer by hand, so the test does not wait for the poll's interval.
    OnboardingRig::tick(viewModel().accessibilityPollTimer());
    OnboardingRig::settle();
    EXPECT_EQ(viewModel().currentStep(), VM::kSpeechModelStep);
    EXPECT_TRUE(shown(nullptr, "speechModelStep"));

    // A closed window runs no poll.
    goTo(VM::kLanguageModelStep);
    controller_->window()->close();
    // Closing hides the window without deleting it, which is why viewModel() can still be asked
    // here.
    EXPECT_EQ(viewModel().languageModelPollTimer(), nullptr);
}

TEST_F(OnboardingViewTest, ASoundServerThatStartsWhileTheMicrophoneStepShowsIsNoticed) {
    // No sound server yet: nobody can say whether there is a microphone.
    simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    open();
    ASSERT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);
    EXPECT_FALSE(shown("microphoneStep", "granted"));

    // Only the simulated service changes and no button is pressed, so it is the running poll that
    // has to find the permission.
    simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::authorized);
    // The poll's real timer is waited for here, not ticked by hand, hence the generous limit.
    ASSERT_TRUE(test::spinUntil([&] { return viewModel().microphoneGranted(); },
                                test::scaled(std::chrono::seconds(10))))
        << "the microphone step never showed the permission as granted";
    OnboardingRig::settle();
    EXPECT_TRUE(shown("microphoneStep", "granted"));
    EXPECT_FALSE(shown("microphoneStep", "allowButton"));
    EXPECT_TRUE(part("navigationBar", "nextButton").isEnabled());
    // The accessibility step moves on by itself once trust is found; this one only enables Next.
    EXPECT_EQ(viewModel().currentStep(), VM::kMicrophoneStep) << "Next is the user's to press";
    EXPECT_EQ(viewModel().microphonePollTimer(), nullptr) << "found: the poll ends";
    EXPECT_EQ(simAudioInput().microphoneRequestCount(), 0) << "the poll never prompts";
}

TEST_F(OnboardingViewTest, DoneNeedsACompletedTestAndOnlyClosesTheWindow) {
    open();
    goTo(VM::kTestStep);
    // Spaces alone count as no input, so the confirm button must bring up the error and leave Done
    // disabled.
    part<QLineEdit>("testStep", "testField").setText(u"   "_s);
    part<QPushButton>("testStep", "confirmButton").click();
    EXPECT_TRUE(shown("testStep", "error"));
    EXPECT_EQ(label("testStep", "error"), test::text(u"onboarding.error.testInputRequired"_s));
    EXPECT_FALSE(part("navigationBar", "doneButton").isEnabled());

    part<QLineEdit>("testStep", "testField").setText(u"hello from the microphone"_s);
    part<QPushButton>("testStep", "confirmButton").click();
    // A successful confirmation also removes the error left by the blank attempt.
    EXPECT_FALSE(shown("testStep", "error"));
    EXPECT_TRUE(shown("testStep", "completed"));
    EXPECT_FALSE(shown("testStep", "confirmButton"));
    ASSERT_TRUE(part("navigationBar", "doneButton").isEnabled());
    part<QPushButton>("navigationBar", "doneButton").click();
    OnboardingRig::settle();
    ASSERT_NE(controller_->window(), nullptr);
    EXPECT_FALSE(controller_->window()->isVisible());
    EXPECT_TRUE(viewModel().testCompleted()) << "the state stays with the hidden window";
}

TEST_F(OnboardingViewTest, ThePageDotsSayWhichStepOfFive) {
    open();
    auto& dots = part<OnboardingPageDots>("navigationBar", "pageDots");
    // Checks the first and the last step. The spoken number is the step plus one, so step 0 reads
    // 1 / 5 and step 4 reads 5 / 5, in the Japanese set by the constructor.
    for (const auto& [step, name] :
         {std::pair{0, u"ステップ 1 / 5"_s}, std::pair{4, u"ステップ 5 / 5"_s}}) {
        goTo(step);
        EXPECT_EQ(dots.accessibleName(), name);
        int full = 0;
        for (int i = 0; i < VM::kStepCount; ++i) {
            full += dots.opacityOf(i) == 1.0 ? 1 : 0;
        }
        // Exactly one dot is at full opacity, and the next check makes sure that it is the current
        // step's.
        EXPECT_EQ(full, 1);
        EXPECT_EQ(dots.opacityOf(step), 1.0);
    }
}

TEST_F(OnboardingViewTest, TheLanguageModelStepOffersTheSettingOnlyWhereThereIsOne) {
    // The fields button and hint are the expected visibility of the settings button and of the
    // skip hint.
    struct Case {
        const char* name;
        LanguageModelAvailability availability;
        bool desktopHasSetting;
        bool button;
        bool hint;
    };
    // The button needs both a model that is switched off and a desktop with a setting for it. The
    // hint appears whenever the model is not available.
    const Case cases[] = {
        {"available", LanguageModelAvailability::available, true, false, false},
        {"switched off", LanguageModelAvailability::notEnabled, true, true, true},
        {"switched off, no setting", LanguageModelAvailability::notEnabled, false, false, true},
        {"no model (Linux)", LanguageModelAvailability::deviceNotEligible, true, false, true},
        {"preparing", LanguageModelAvailability::modelNotReady, true, false, true},
    };
    for (const Case& c : cases) {
        // Set before makeController(), which asks the rig for its desktop.
        rig_.withLanguageModelSettings = c.desktopHasSetting;
        simLanguageModel().setAvailability(c.availability);
        controller_ = makeController();
        open();
        goTo(VM::kLanguageModelStep);
        EXPECT_EQ(shown("languageModelStep", "openSettingsButton"), c.button) << c.name;
        EXPECT_EQ(shown("languageModelStep", "skipHint"), c.hint) << c.name;
        // Next is enabled in each case, so a missing language model does not hold up the
        // onboarding.
        EXPECT_TRUE(part("navigationBar", "nextButton").isEnabled()) << c.name;
        if (c.button) {
            part<QPushButton>("languageModelStep", "openSettingsButton").click();
            // Only one case expects the button, so the count in the shared rig is 1 here. A second
            // such case would have to allow for the earlier click.
            EXPECT_EQ(rig_.languageModelSettingsOpened, 1) << c.name;
        }
    }
}

TEST_F(OnboardingViewTest, TheSpeechModelStepShowsTheDownloadAsItRuns) {
    // The percentage is rounded down: 0.004 is 0.4 percent and gives 0, while 0.999 is 99.9
    // percent and gives 99, so 100 does not appear before the download is complete.
    EXPECT_EQ(OnboardingSpeechModelStepView::wholePercent(0.004), 0);
    EXPECT_EQ(OnboardingSpeechModelStepView::wholePercent(0.5), 50);
    EXPECT_EQ(OnboardingSpeechModelStepView::wholePercent(0.999), 99);

    // Must come before the step is shown, so that its check finds no installed model.
    simSpeechEngine().setInstalledLocales({});
    open();
    goTo(VM::kSpeechModelStep);
    ASSERT_TRUE(test::spinUntil([&] { return !viewModel().speechModelStep().isChecking(); }));
    EXPECT_TRUE(shown("speechModelStep", "downloadButton"));
    EXPECT_TRUE(shown("speechModelStep", "skipButton"));
    // Without a model the user can download it or skip; Next stays disabled until the model is
    // there.
    EXPECT_FALSE(part("navigationBar", "nextButton").isEnabled());
    render(u"2-speech-model-missing"_s);

    part<QPushButton>("speechModelStep", "downloadButton").click();
    OnboardingRig::settle();
    EXPECT_TRUE(shown("speechModelStep", "downloading")) << "no report yet: the spinner";
    EXPECT_FALSE(shown("speechModelStep", "skipButton"));
    const std::shared_ptr<SimSpeechModelDownload> download = simSpeechEngine().latestDownload();
    ASSERT_NE(download, nullptr);
    // The test plays the download itself: half done must appear as the text "50" once the report
    // has come through the event loop.
    download->setFractionCompleted(0.5);
    ASSERT_TRUE(test::spinUntil([&] { return shown("speechModelStep", "downloadingPercent"); }));
    EXPECT_EQ(
        label("speechModelStep", "downloadingPercent"),
        formatLocalized(test::text(u"onboarding.speechModel.downloadingPercent"_s), {u"50"_s}));
    render(u"2-speech-model-downloading"_s);

    download->complete();
    ASSERT_TRUE(test::spinUntil([&] { return !viewModel().speechModelStep().isDownloading(); }));
    OnboardingRig::settle();
    EXPECT_FALSE(shown("speechModelStep", "downloadButton"));
    EXPECT_FALSE(shown("speechModelStep", "skipButton"));
    EXPECT_TRUE(part("navigationBar", "nextButton").isEnabled());
}

TEST_F(OnboardingViewTest, TheControllerKeepsOneWindowThatFloatsOnlyWhileActive) {
    EXPECT_FALSE(
        controller_->showIfPermissionMissing(PermissionStatus::granted, PermissionStatus::granted));
    EXPECT_EQ(controller_->window(), nullptr) << "both granted: no window is made";
    // Activation changes before any window exists must do nothing, and above all must not create
    // one.
    controller_->applicationDidBecomeActive();
    controller_->applicationWillResignActive();
    EXPECT_EQ(controller_->window(), nullptr);

    // One missing permission is enough to open the window, and it opens at the first step.
    EXPECT_TRUE(
        controller_->showIfPermissionMissing(PermissionStatus::granted, PermissionStatus::denied));
    OnboardingView* const first = controller_->window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(controller_->isFloating());
    EXPECT_EQ(viewModel().currentStep(), VM::kMicrophoneStep);

    // When the application loses activation the window stops floating above others but stays
    // visible; activation brings the floating back.
    controller_->applicationWillResignActive();
    EXPECT_FALSE(controller_->isFloating());
    EXPECT_TRUE(first->isVisible());
    controller_->applicationDidBecomeActive();
    EXPECT_TRUE(controller_->isFloating());

    controller_->show();
    // Showing again reuses the same window, so its step and state are kept.
    EXPECT_EQ(controller_->window(), first);
    // A closed window is not brought back by activation.
    first->close();
    controller_->applicationWillResignActive();
    controller_->applicationDidBecomeActive();
    EXPECT_FALSE(first->isVisible());
}

} // namespace
} // namespace pemroy
