#pragma once

#include "app/default_profiles_loader.h"
#include "app/desktop_settings.h"
#include "app/modal_alert.h"
#include "app/pipeline_generation.h"
#include "app/recording_session_context.h"
#include "core/audio/audio_capture_manager.h"
#include "core/audio/audio_chunk_router.h"
#include "core/audio/audio_encoder.h"
#include "core/errors/voice_input_error.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/localizer.h"
#include "core/models/processed_text.h"
#include "core/models/processing_context.h"
#include "core/models/recording_stop_reason.h"
#include "core/models/transcription_options.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/focused_text_context_reader.h"
#include "core/output/frontmost_app_detector.h"
#include "core/permissions/permission_manager.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/state/application_events.h"
#include "core/state/dictation_state_machine.h"
#include "core/storage/settings_store.h"
#include "core/stt/final_transcription_coordinator.h"
#include "core/stt/live_transcript_snapshot.h"
#include "core/stt/speech_model_manager.h"
#include "core/stt/speech_provider.h"
#include "core/translation/transcription_destination.h"
#include "platform/support/logger.h"
#include "ui/recorder_panel/floating_panel_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// Runs one dictation at a time, from the hotkey press to the text in the user's application:
// the preflight that starts a recording with a live recognition session, the stop, the
// transcription pipeline (final recognition racing the live result, processing, insertion)
// and the error handling that brings every failure back to the ready state with an alert.
// Owns the dictation services; the application delegate creates exactly one. Every piece of
// asynchronous work re-checks the identifier it was started with (recording attempt,
// pipeline generation, live session) when it resumes and stops quietly once it is stale.
// Main thread only.
class DictationOrchestrator : public QObject {
    Q_OBJECT

public:
    // What the orchestrator waits on and asks the user through. An empty member takes the
    // real one; tests put their own clock, pauses and alerts here.
    struct Environment {
        // Measures how long the hotkey was held.
        HotkeyManager::Clock hotkeyClock;
        // The insertion's fixed pauses (activation, focus, key presses, clipboard restore).
        ClipboardPasteInserter::Wait insertionWait;
        // The time limit of the final recognition.
        FinalTranscriptionCoordinator::Sleep finalTranscriptionTimer;
        // Every modal alert.
        ModalAlert::Presenter presentAlert;
        // Opens where the user grants what insertion needs.
        std::function<void(DesktopSettings::Pane)> openPrivacyPane;
    };

    // The longest recording, in seconds.
    static constexpr double kMaximumRecordingSeconds = 600;
    // A release after holding the hotkey this long stops the recording (push-to-talk).
    static constexpr double kHoldThresholdSeconds = 1.0;
    // How long the final recognition may take before the live result is used.
    static constexpr std::chrono::nanoseconds kFinalTranscriptionTimeout = std::chrono::seconds(20);
    // Text before the caret handed to processing, in characters.
    static constexpr int kFocusedTextContextCharacters = 300;
    static constexpr std::chrono::milliseconds kLevelInterval{50};
    static constexpr std::chrono::milliseconds kElapsedInterval{1000};

    // Builds every dictation service over the installed platform, with the panel hidden and
    // the state idle; shows nothing and registers no hotkey. Its services announce on `events`.
    explicit DictationOrchestrator(ApplicationEvents& events, Environment environment = {},
                                   QObject* parent = nullptr);
    ~DictationOrchestrator() override;

    // ---- What the application delegate reaches ----
    DictationStateMachine& stateMachine() { return *stateMachine_; }
    HotkeyManager& hotkeyManager() { return *hotkeyManager_; }
    PermissionManager& permissionManager() { return *permissionManager_; }
    FloatingPanelController& floatingPanel() { return *floatingPanel_; }
    SettingsStore& settingsStore() { return settingsStore_; }
    AudioCaptureManager& audioCapture() { return *audioCapture_; }
    ClipboardPasteInserter& inserter() { return *inserter_; }
    const Environment& environment() const { return environment_; }

    // Whether the file-mention key may open its palette during this recording.
    bool isMentionAvailableForActiveRecording() const {
        return isMentionAvailableForActiveRecording_;
    }
    // Set by the launch wiring: whether the translation composer's panel is on screen, and
    // how dictated text is handed to it.
    std::function<bool()> isTranslationComposerVisible;
    std::function<void(const QString&)> appendToTranslationComposer;

    // True from a press that started an attempt until its release or a stop.
    bool recordingStartedByCurrentPress() const { return recordingStartedByCurrentPress_; }
    void setRecordingStartedByCurrentPress(bool started) {
        recordingStartedByCurrentPress_ = started;
    }
    TranscriptionDestination transcriptionDestination() const { return transcriptionDestination_; }
    const std::optional<RecordingSessionContext>& recordingSessionContext() const {
        return recordingSessionContext_;
    }

    // ---- Hotkey, menu and recording limit ----
    // The dictation hotkey's press, or the status menu's start item (no release follows).
    void handleKeyDown();
    // The hotkey's release after `held` seconds.
    void handleKeyUp(double held);
    // Ends the running recording and hands it to a new pipeline; only while recording.
    void stopRecordingAndTranscribe(RecordingStopReason reason);
    // The recording limit was reached.
    void handleMaximumDurationReached();

    // ---- Recording start ----
    QCoro::Task<void> beginRecording(QUuid attemptId);
    static TranscriptionOptions buildTranscriptionOptions(SpeechRecognitionLocale sttLocale,
                                                          const QStringList& sttPromptVocabulary,
                                                          bool enableFastResults);
    void startRecordingTimers();
    void stopTimers();
    // The running timers, or null; tests fire their ticks.
    QTimer* levelTimer() const { return levelTimer_.get(); }
    QTimer* elapsedTimer() const { return elapsedTimer_.get(); }
    void cancelLiveTranscriptionSession();
    // Shows the live text when the session is the current one and the state is recording.
    void applyLiveTranscript(const LiveTranscriptSnapshot& snapshot, const QUuid& sessionId);
    // Ends whatever the recording's file-mention flow holds and detaches the chunk router.
    void resetMentionFlowState();

    // ---- Default application profiles ----
    QList<Profile> defaultProfiles(SpeechRecognitionLocale locale) const;
    // The locale's general profile.
    Profile defaultProfile(SpeechRecognitionLocale locale) const;

    // ---- Transcription pipeline ----
    QCoro::Task<void> runTranscriptionPipeline(
        QUuid pipelineId, std::shared_ptr<SpeechStreamingSession> session, QUuid sessionId,
        RecordingSessionContext sessionContext, std::optional<RunningApplication> targetApplication,
        AccessibilityElementRef targetAccessibilityElement, CancellationToken cancellation);
    ProcessingContext
    buildProcessingContext(const RecordingSessionContext& sessionContext,
                           const std::optional<RunningApplication>& targetApplication) const;
    void finishPipelineIfCurrent(const QUuid& pipelineId, const QUuid& sessionId);
    void clearLiveSessionIfMatching(const QUuid& sessionId);
    const PipelineGeneration& pipelineGeneration() const { return pipelineGeneration_; }

    // ---- Errors and alerts ----
    // Resets the flow, passes the state through failed to ready and shows the alert; returns
    // once the alert is answered. Any error that is not a VoiceInputError is reported as a
    // recognition failure of an unknown provider.
    void handleError(std::exception_ptr error);
    void handleError(const VoiceInputError& error);
    void presentErrorAlert(const VoiceInputError& error);
    QString alertMessageText(const VoiceInputError& error) const;
    QString alertDetailMessage(const VoiceInputError& error) const;
    static QString detailMessage(const VoiceInputError& error);
    static QString detailMessage(const std::exception_ptr& error);
    // Acts on the paste-failure alert's answer.
    void openPermissionSettings(int response);
    // The error handed to the handler, as reported: VoiceInputError unchanged, anything else
    // as a recognition failure of an unknown provider.
    static VoiceInputError reportedError(const std::exception_ptr& error);

    // The panel's part of every state change: a dictation under way shows itself; otherwise the
    // panel stays only for a translation notice.
    void mirrorStateOntoPanel(DictationState state);

private:
    void setupCallbacks();
    bool isCurrentAttempt(const QUuid& attemptId) const {
        return recordingAttemptId_ && *recordingAttemptId_ == attemptId;
    }
    bool isRecordingOrSelecting() const;
    void presentSpeechModelAlert(SpeechRecognitionLocale locale);
    int presentAlert(const ModalAlert::Content& content) const;
    QCoro::Task<void> runCapture(double maximumDuration, std::shared_ptr<AudioChunkRouter> router,
                                 std::shared_ptr<SpeechStreamingSession> session);
    // Clears the pasteboard and leaves the text on it as plain text; false when refused.
    bool copyToPasteboard(const QString& text) const;

    Logger logger_{QStringLiteral("DictationOrchestrator")};
    Environment environment_;
    // Before the services that word their texts with it.
    Localizer localizer_;
    std::unique_ptr<DictationStateMachine> stateMachine_;
    std::unique_ptr<HotkeyManager> hotkeyManager_;
    std::unique_ptr<AudioCaptureManager> audioCapture_;
    AudioEncoder audioEncoder_;
    SpeechProvider speechProvider_;
    LanguageModelTextProcessor textProcessor_;
    std::unique_ptr<ClipboardPasteInserter> inserter_;
    FrontmostAppDetector appDetector_;
    FocusedTextContextReader focusedTextContextReader_;
    std::unique_ptr<PermissionManager> permissionManager_;
    SettingsStore settingsStore_;
    std::unique_ptr<FloatingPanelController> floatingPanel_;
    TranscriptionDestination transcriptionDestination_ =
        TranscriptionDestination::frontmostApplication;
    SpeechModelManager speechModelManager_;
    std::unique_ptr<QTimer> levelTimer_;
    std::unique_ptr<QTimer> elapsedTimer_;
    int elapsedSeconds_ = 0;
    // Cancels the running pipeline; a newer stop cancels it, an error only lets it go.
    std::optional<CancellationToken> currentTask_;
    PipelineGeneration pipelineGeneration_;
    std::shared_ptr<SpeechStreamingSession> liveTranscriptionSession_;
    std::optional<QUuid> liveTranscriptionSessionId_;
    std::optional<RunningApplication> targetApplication_;
    AccessibilityElementRef targetAccessibilityElement_;
    bool isMentionAvailableForActiveRecording_ = false;
    // Every recording has one; captured audio reaches the live session through it.
    std::shared_ptr<AudioChunkRouter> mentionChunkRouter_;
    DefaultProfilesLoader::ProfilesByLocale defaultProfilesByLocale_;
    std::optional<RecordingSessionContext> recordingSessionContext_;
    bool recordingStartedByCurrentPress_ = false;
    std::optional<QUuid> recordingAttemptId_;
};

} // namespace pemroy
