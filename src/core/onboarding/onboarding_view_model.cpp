/*
 * Drives the onboarding steps: it keeps the current step, the permission and language-model states
 * and the test result, and emits changed when one of them changes. Permission answers arrive
 * through a request, a poll or an announcement by the permission manager, and end in the same
 * setters, which stay silent when nothing is new. Coroutines check a QPointer to the view model
 * after a suspension before touching it. A poll runs until its stop call or, for the two
 * permissions, until a grant is found.
 */
#include "core/onboarding/onboarding_view_model.h"

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/text/text_measure.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/run_off_main_thread.h"

namespace pemroy {

OnboardingViewModel::OnboardingViewModel(Services services, Desktop desktop, QObject* parent)
    : QObject(parent), services_(services), desktop_(desktop),
      speechModelStep_(services.speechModels, services.settings, services.localizer,
                       services.systemLanguages) {
    // The speech-model step decides whether its Next button is enabled.
    connect(&speechModelStep_, &SpeechModelStepViewModel::changed, this,
            &OnboardingViewModel::changed);
    // A check made anywhere (a change the desktop announced, the poll's own) is news here.
    connect(&services_.permissions, &PermissionManager::accessibilityStatusChanged, this,
            [this](PermissionStatus status) {
                // The flag limits this to the time between startAccessibilityPolling and
                // stopAccessibilityPolling; a grant announced outside it moves no step.
                if (followingAccessibility_ && status == PermissionStatus::granted) {
                    accessibilityFound();
                }
            });
}

void OnboardingViewModel::setTestInput(const QString& text) {
    if (testInput_ != text) {
        testInput_ = text;
        emit changed();
    }
}

// Says whether the current step's condition is met. goNext does not consult it, so callers have to
// ask here before moving on.
bool OnboardingViewModel::canProceed() const {
    switch (currentStep_) {
    case kMicrophoneStep:
        return microphoneGranted_;
    case kAccessibilityStep:
        return accessibilityGranted_;
    case kSpeechModelStep:
        return speechModelStep_.availability() == SpeechModelAvailability::ready ||
               speechModelStep_.skippedByUser();
    case kLanguageModelStep:
        // The language model is optional for dictation.
        return true;
    case kTestStep:
        return testCompleted_;
    default:
        return false;
    }
}

void OnboardingViewModel::goNext() {
    // kTestStep is the last step, so a call there does nothing; goBack likewise stops at 0.
    if (currentStep_ < kTestStep) {
        setCurrentStep(currentStep_ + 1);
    }
}

void OnboardingViewModel::goBack() {
    if (currentStep_ >= 1) {
        setCurrentStep(currentStep_ - 1);
    }
}

// Reads both permissions afresh before choosing the step, and lands on the first one still
// missing, microphone before accessibility. With both granted it starts at the speech-model step,
// whose refresh is detached and may finish later.
void OnboardingViewModel::syncInitialState() {
    PermissionManager& permissions = services_.permissions;
    permissions.checkMicrophonePermission();
    setMicrophoneGranted(permissions.microphoneStatus() == PermissionStatus::granted);
    permissions.checkAccessibilityPermission();
    setAccessibilityGranted(permissions.accessibilityStatus() == PermissionStatus::granted);
    refreshLanguageModelStatus();
    detach(speechModelStep_.refresh());
    if (!microphoneGranted_) {
        setCurrentStep(kMicrophoneStep);
    } else if (!accessibilityGranted_) {
        setCurrentStep(kAccessibilityStep);
    } else {
        setCurrentStep(kSpeechModelStep);
    }
}

QCoro::Task<void> OnboardingViewModel::requestMicrophonePermission() {
    // The view model can be destroyed while the request is pending; the pointer then reads null
    // and no member is touched after the co_await.
    const QPointer<OnboardingViewModel> self(this);
    setIsLoading(true);
    PermissionManager& permissions = services_.permissions;
    const PermissionStatus status = co_await permissions.requestMicrophonePermission();
    if (!self) {
        co_return;
    }
    const bool granted = status == PermissionStatus::granted;
    setMicrophoneGranted(granted);
    if (!granted) {
        setErrorMessage(services_.localizer.text(
            QStringLiteral("onboarding.error.microphonePermissionRequired")));
    }
    setIsLoading(false);
}

void OnboardingViewModel::openAccessibilitySettings() {
    detach(allowAccessibility());
}

QCoro::Task<void> OnboardingViewModel::allowAccessibility() {
    const QPointer<OnboardingViewModel> self(this);
    const bool trusted = co_await services_.permissions.requestAccessibilityPermission();
    if (!self) {
        co_return;
    }
    setAccessibilityGranted(trusted);
    if (!trusted) {
        emit accessibilitySettingsRequested();
    }
}

bool OnboardingViewModel::canOpenLanguageModelSettings() const {
    return desktop_.hasLanguageModelSettings;
}

void OnboardingViewModel::openLanguageModelSettings() {
    if (desktop_.hasLanguageModelSettings) {
        emit languageModelSettingsRequested();
    }
}

void OnboardingViewModel::watchPermissions(bool watching) {
    if (watching) {
        services_.permissions.startMonitoring();
    } else {
        services_.permissions.stopMonitoring();
    }
}

void OnboardingViewModel::startMicrophonePolling() {
    startPoll(microphonePollTimer_, kMicrophonePollInterval, &OnboardingViewModel::microphoneTick);
}

void OnboardingViewModel::stopMicrophonePolling() {
    stopPoll(microphonePollTimer_);
}

void OnboardingViewModel::startAccessibilityPolling() {
    // Set ahead of both branches, since the permission handler from the constructor ignores grants
    // while it is false.
    followingAccessibility_ = true;
    // Where every change is announced, the announcement is the poll: nothing wakes the
    // program while the user takes their time.
    if (services_.permissions.followsAccessibilityChanges()) {
        stopPoll(accessibilityPollTimer_);
        return;
    }
    startPoll(accessibilityPollTimer_, kAccessibilityPollInterval,
              &OnboardingViewModel::accessibilityTick);
}

// Clearing the flag matters beyond the timer: a tick already posted can still run, and a grant its
// check announces is then ignored.
void OnboardingViewModel::stopAccessibilityPolling() {
    followingAccessibility_ = false;
    stopPoll(accessibilityPollTimer_);
}

void OnboardingViewModel::startLanguageModelPolling() {
    startPoll(languageModelPollTimer_, kLanguageModelPollInterval,
              &OnboardingViewModel::refreshLanguageModelStatus);
}

void OnboardingViewModel::stopLanguageModelPolling() {
    stopPoll(languageModelPollTimer_);
}

// Starts a repeating timer that calls the given member function. An earlier timer in the same
// field is stopped first, so starting twice leaves one poll running. The timer is a child of the
// view model and dies with it.
void OnboardingViewModel::startPoll(QPointer<QTimer>& field, std::chrono::milliseconds interval,
                                    void (OnboardingViewModel::*tick)()) {
    stopPoll(field);
    auto* timer = new QTimer(this);
    timer->setInterval(interval);
    connect(timer, &QTimer::timeout, this, [this, tick] {
        // Each tick runs as its own main-thread call, never inside the timer's callback, and
        // only while the view model still exists.
        postToMainThread(this, [this, tick] { (this->*tick)(); });
    });
    timer->start();
    field = timer;
}

// A null field is allowed, so stopping twice or before any start does nothing. deleteLater leaves
// the deletion to the event loop.
void OnboardingViewModel::stopPoll(QPointer<QTimer>& field) {
    if (field) {
        field->stop();
        field->deleteLater();
    }
    field = nullptr;
}

void OnboardingViewModel::microphoneTick() {
    // Allows one probe at a time: if an answer takes longer than the poll interval, the ticks in
    // between are dropped instead of piling up worker calls.
    if (probingMicrophone_) {
        return;
    }
    probingMicrophone_ = true;
    detach(probeMicrophone());
}

QCoro::Task<void> OnboardingViewModel::probeMicrophone() {
    const QPointer<OnboardingViewModel> self(this);
    // The worker lambda holds the permission manager by reference and not the view model, so the
    // manager has to outlive the call even when the view model does not.
    const PermissionManager& permissions = services_.permissions;
    // A sound server that is starting, or hung, may keep the answer for a while: the window
    // stays responsive meanwhile. Only the backend is asked, which answers on any thread.
    const PermissionStatus status =
        co_await runOffMainThread([&permissions] { return permissions.currentMicrophoneStatus(); });
    if (!self) {
        co_return;
    }
    // Cleared before the status is looked at, so that without a grant the next tick can ask again.
    probingMicrophone_ = false;
    if (status != PermissionStatus::granted) {
        co_return;
    }
    setMicrophoneGranted(true);
    stopMicrophonePolling();
}

void OnboardingViewModel::accessibilityTick() {
    // A grant found is handled as the check announces it.
    services_.permissions.checkAccessibilityPermission();
}

// Records the grant before moving on, and stops following so that a second announcement cannot
// advance another step.
void OnboardingViewModel::accessibilityFound() {
    setAccessibilityGranted(true);
    stopAccessibilityPolling();
    // A grant noticed while the user looks at another step does not move them.
    if (currentStep_ == kAccessibilityStep) {
        goNext();
    }
}

// Serves both syncInitialState and the poll. Settings and system languages are read on each call,
// so a changed speech language counts from the next tick.
void OnboardingViewModel::refreshLanguageModelStatus() {
    // The automatic setting names no language; ask about the one the recogniser listens for,
    // as text processing does.
    const Locale locale =
        resolvedLocale(storedSpeechRecognitionLocale(services_.settings.defaults()),
                       services_.systemLanguages.preferredLanguages(), {});
    setLanguageModelStatus(LanguageModelTextProcessor::status(services_.languageModel, locale));
}

void OnboardingViewModel::relaunchApp() {
    if (const std::optional<QString> reason = services_.relauncher.relaunchOrFailureReason()) {
        setErrorMessage(services_.localizer.format(
            QStringLiteral("onboarding.error.relaunchFailed"), {*reason}));
    }
}

void OnboardingViewModel::runTest() {
    // Input such as two spaces and a newline trims to nothing and is refused. Editing the text
    // after a passed test leaves testCompleted_ set.
    if (text::trimmedWhitespaceAndNewlines(testInput_).isEmpty()) {
        setErrorMessage(
            services_.localizer.text(QStringLiteral("onboarding.error.testInputRequired")));
        return;
    }
    setTestCompleted(true);
    setErrorMessage(std::nullopt);
}

void OnboardingViewModel::setCurrentStep(int step) {
    if (currentStep_ != step) {
        // Stored before the signals, so slots that read the step see the new one.
        // currentStepChanged goes out before the general changed.
        currentStep_ = step;
        emit currentStepChanged(step);
        emit changed();
    }
}

void OnboardingViewModel::setMicrophoneGranted(bool granted) {
    if (microphoneGranted_ != granted) {
        microphoneGranted_ = granted;
        emit changed();
    }
}

void OnboardingViewModel::setAccessibilityGranted(bool granted) {
    if (accessibilityGranted_ != granted) {
        accessibilityGranted_ = granted;
        emit changed();
    }
}

void OnboardingViewModel::setLanguageModelStatus(LanguageModelStatus status) {
    if (languageModelStatus_ != status) {
        languageModelStatus_ = status;
        emit changed();
    }
}

void OnboardingViewModel::setTestCompleted(bool completed) {
    if (testCompleted_ != completed) {
        testCompleted_ = completed;
        emit changed();
    }
}

void OnboardingViewModel::setIsLoading(bool loading) {
    if (isLoading_ != loading) {
        isLoading_ = loading;
        emit changed();
    }
}

void OnboardingViewModel::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ != message) {
        errorMessage_ = std::move(message);
        emit changed();
    }
}

} // namespace pemroy
