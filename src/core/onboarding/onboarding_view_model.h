#pragma once

#include "core/localization/localizer.h"
#include "core/onboarding/speech_model_step_view_model.h"
#include "core/permissions/permission_manager.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_manager.h"
#include "core/system/app_relauncher.h"
#include "platform/interface/language_model.h"
#include "platform/interface/system_languages.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace pemroy {

// The first-run window's flow: five steps (microphone, Accessibility, speech model, language
// model, a test dictation), the rules for moving between them, the permission requests, the
// two polls that notice what the user changes outside the program, the relaunch and the test
// check. Stores nothing: the window comes back at every launch while a permission is missing.
// Announces changed() after any write that changes a value, and currentStepChanged() with it
// when the step moves. Main thread only.
class OnboardingViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr int kMicrophoneStep = 0;
    static constexpr int kAccessibilityStep = 1;
    static constexpr int kSpeechModelStep = 2;
    static constexpr int kLanguageModelStep = 3;
    static constexpr int kTestStep = 4;
    static constexpr int kStepCount = 5;
    static constexpr std::chrono::milliseconds kMicrophonePollInterval{1500};
    static constexpr std::chrono::milliseconds kAccessibilityPollInterval{1500};
    static constexpr std::chrono::milliseconds kLanguageModelPollInterval{2000};

    struct Services {
        PermissionManager& permissions;
        const SpeechModelManager& speechModels;
        const LanguageModel& languageModel;
        const SettingsStore& settings;
        const Localizer& localizer;
        const SystemLanguages& systemLanguages;
        const AppRelauncher& relauncher;
    };

    // What the desktop offers the window beyond the program.
    struct Desktop {
        // Without a setting for the desktop's language model the step offers no button.
        bool hasLanguageModelSettings = false;
    };

    OnboardingViewModel(Services services, Desktop desktop, QObject* parent = nullptr);

    // 0 to 4 (the constants above).
    int currentStep() const { return currentStep_; }
    bool microphoneGranted() const { return microphoneGranted_; }
    bool accessibilityGranted() const { return accessibilityGranted_; }
    SpeechModelStepViewModel& speechModelStep() { return speechModelStep_; }
    const SpeechModelStepViewModel& speechModelStep() const { return speechModelStep_; }
    // modelNotReady until the first refresh.
    LanguageModelStatus languageModelStatus() const { return languageModelStatus_; }
    bool testCompleted() const { return testCompleted_; }
    const QString& testInput() const { return testInput_; }
    void setTestInput(const QString& text);
    // The microphone request is outstanding.
    bool isLoading() const { return isLoading_; }
    // The window's one message line, shared by the steps; cleared only by a successful test.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const SettingsStore& settings() const { return services_.settings; }
    const Localizer& localizer() const { return services_.localizer; }

    // Whether the current step lets the user go on; never for a step outside 0 to 4.
    bool canProceed() const;
    // One step on or back, within 0 to 4; the Next button is disabled instead of this refusing.
    void goNext();
    void goBack();

    // Reads both permissions and the language-model status, starts the speech-model check
    // without waiting for it, and picks the first step still missing: microphone, then
    // Accessibility, else the speech model.
    void syncInitialState();
    QCoro::Task<void> requestMicrophonePermission();
    // Allows the access as the user asked (switches the desktop's accessibility on) and, when it
    // is still not allowed, asks for the desktop's accessibility settings. Returns at once; the
    // desktop's answer comes later.
    void openAccessibilitySettings();
    bool canOpenLanguageModelSettings() const;
    // Asks for the desktop's language-model settings, where it has them.
    void openLanguageModelSettings();

    // While the window is open the permission manager watches Accessibility, so that trust
    // granted meanwhile registers the hotkeys; the program does not poll otherwise.
    void watchPermissions(bool watching);
    // (Re)start the polls. The microphone poll asks the sound server again (it may start
    // while the step is shown) and stops itself once the microphone is found, without moving
    // on. The Accessibility poll stops itself once trust is found and moves on only from the
    // Accessibility step; where the access's changes are announced, it follows them instead
    // and runs no timer. The language-model poll runs until stopped.
    void startMicrophonePolling();
    void stopMicrophonePolling();
    void startAccessibilityPolling();
    void stopAccessibilityPolling();
    void startLanguageModelPolling();
    void stopLanguageModelPolling();
    // The running polls' timers, null while stopped; tests fire their ticks.
    QTimer* microphonePollTimer() const { return microphonePollTimer_; }
    QTimer* accessibilityPollTimer() const { return accessibilityPollTimer_; }
    QTimer* languageModelPollTimer() const { return languageModelPollTimer_; }

    // Asks about the stored speech language, the automatic choice resolved first.
    void refreshLanguageModelStatus();
    // Restarts the program once this instance has ended; when that cannot start, says why.
    void relaunchApp();
    // Any non-blank test input completes the test.
    void runTest();

signals:
    void changed();
    void currentStepChanged(int step);
    // The desktop's accessibility settings are to be opened: the user asked, and trust is
    // still missing.
    void accessibilitySettingsRequested();
    // The user asked for the desktop's language-model settings.
    void languageModelSettingsRequested();

private:
    void microphoneTick();
    QCoro::Task<void> probeMicrophone();
    QCoro::Task<void> allowAccessibility();
    void accessibilityTick();
    // Trust found while the Accessibility step follows it: stops following, and moves on from
    // that step.
    void accessibilityFound();
    void startPoll(QPointer<QTimer>& field, std::chrono::milliseconds interval,
                   void (OnboardingViewModel::*tick)());
    static void stopPoll(QPointer<QTimer>& field);
    void setCurrentStep(int step);
    void setMicrophoneGranted(bool granted);
    void setAccessibilityGranted(bool granted);
    void setLanguageModelStatus(LanguageModelStatus status);
    void setTestCompleted(bool completed);
    void setIsLoading(bool loading);
    void setErrorMessage(std::optional<QString> message);

    const Services services_;
    const Desktop desktop_;
    int currentStep_ = kMicrophoneStep;
    bool microphoneGranted_ = false;
    bool accessibilityGranted_ = false;
    SpeechModelStepViewModel speechModelStep_;
    LanguageModelStatus languageModelStatus_ = LanguageModelStatus::modelNotReady;
    bool testCompleted_ = false;
    QString testInput_;
    bool isLoading_ = false;
    std::optional<QString> errorMessage_;
    QPointer<QTimer> microphonePollTimer_;
    // A probe of the sound server is under way; a tick meanwhile asks nothing.
    bool probingMicrophone_ = false;
    QPointer<QTimer> accessibilityPollTimer_;
    // The Accessibility step is shown and waits for trust.
    bool followingAccessibility_ = false;
    QPointer<QTimer> languageModelPollTimer_;
};

} // namespace pemroy
