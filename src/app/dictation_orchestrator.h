#pragma once

#include "app/default_profiles_loader.h"
#include "app/desktop_settings.h"
#include "app/modal_alert.h"
#include "app/program_environment.h"
#include "core/audio/audio_capture_manager.h"
#include "core/audio/recording_stop_reason.h"
#include "core/dictation/dictation_history.h"
#include "core/dictation/mention_flow.h"
#include "core/dictation/pipeline_gate.h"
#include "core/dictation/pipeline_generation.h"
#include "core/dictation/recording_preflight.h"
#include "core/dictation/recording_session.h"
#include "core/dictation/recording_session_context.h"
#include "core/dictation/transcription_stages.h"
#include "core/errors/voice_input_error.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/localizer.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/focused_text_context_reader.h"
#include "core/output/frontmost_app_detector.h"
#include "core/permissions/permission_manager.h"
#include "core/processing/cleanup/processing_context.h"
#include "core/processing/cleanup/text_processing.h"
#include "core/state/dictation_state_machine.h"
#include "core/storage/settings_store.h"
#include "core/stt/final_transcription_coordinator.h"
#include "core/stt/live_transcript_snapshot.h"
#include "core/stt/speech_model_manager.h"
#include "core/stt/speech_provider.h"
#include "core/translation/transcription_destination.h"
#include "platform/interface/system_languages.h"
#include "platform/support/logger.h"
#include "platform/support/resource_bundle.h"
#include "ui/recorder_panel/floating_panel_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace pemroy {

// Runs one dictation at a time, from the hotkey press to the text in the user's application.
// A press opens a RecordingSession; the preflight settles its language, model and context;
// capture feeds its live recognition; the stop hands it to a pipeline of named stages (stop
// capture, live result, final recognition race, composer route, processing, delivery,
// completion) with one currency gate between them; every failure comes back here, which
// brings the dictation through failed to ready with one alert. The dictation state is
// announced by the state machine's signals; the recorder panel is reached only through its
// controller. Works with the services it is handed; none of them is built here. Main thread
// only.
class DictationOrchestrator : public QObject {
    Q_OBJECT

public:
    // The services a dictation uses, built and owned elsewhere; all must outlive the
    // orchestrator.
    struct Services {
        DictationStateMachine& stateMachine;
        HotkeyManager& hotkeys;
        AudioCaptureManager& audioCapture;
        const SpeechProvider& speechProvider;
        const SpeechModelManager& speechModels;
        TextProcessing& textProcessor;
        ClipboardPasteInserter& inserter;
        AccessibilityBackend& accessibility;
        const FrontmostAppDetector& appDetector;
        const FocusedTextContextReader& focusedTextReader;
        SettingsStore& settings;
        const SystemLanguages& systemLanguages;
        const NaturalLanguage& naturalLanguage;
        const ResourceBundle& resources;
        const Localizer& localizer;
        FloatingPanelController& panel;
        // The user's history of dictations; the program has one.
        Database& history;
        // File mentions: the palette and the repositories' listings.
        MentionCoordinator& mentionCoordinator;
    };

    // A release after holding the hotkey this long stops the recording (push-to-talk).
    static constexpr double kHoldThresholdSeconds = 1.0;
    static constexpr std::chrono::milliseconds kLevelInterval{50};
    static constexpr std::chrono::milliseconds kElapsedInterval{1000};
    // How long the program's end waits at most for the insertion under way to end.
    static constexpr std::chrono::milliseconds kInsertionEndLimit_ms{2000};

    // With the panel hidden and the state as the machine has it; shows nothing and registers
    // no hotkey. Of the environment it takes the final recognition's timer, the alerts and the
    // way to the desktop's privacy settings.
    DictationOrchestrator(Services services, ProgramEnvironment environment,
                          QObject* parent = nullptr);
    ~DictationOrchestrator() override;

    // File mentions: whether the "@" key may open its palette during this recording.
    bool isMentionAvailableForActiveRecording() const { return mentions_.isAvailable(); }
    // Translation: set by the launch wiring; whether the translation composer's panel is on
    // screen at a press. The text of such a dictation goes to dictatedTextForComposer.
    std::function<bool()> isTranslationComposerVisible;

    // True from a press that started an attempt until its release or a stop.
    bool recordingStartedByCurrentPress() const {
        return recording_ && recording_->isHeldByPress();
    }
    // The running recording's context; absent outside a recording and its pipeline.
    std::optional<RecordingSessionContext> recordingSessionContext() const;

    // Has the recogniser of the speech language loaded in the background, with the user's
    // terms, so that the first press records as fast as the later ones. Harmless while a
    // dictation runs.
    void prepareSpeechRecognition();
    // Gives the recogniser the terms of the stored vocabulary, in the background. Harmless
    // while a dictation runs: its recognition goes on with the terms it started with.
    void updateRecognizerVocabulary();

    // ---- Hotkey, menu and recording limit ----
    // The dictation hotkey's press, or the status menu's start item (no release follows).
    void handleKeyDown();
    // The hotkey's release after `held` seconds.
    void handleKeyUp(double held);
    // The program's end during a paste: the pipeline under way is cancelled, so that nothing
    // more of it reaches the clipboard, the state or the user, and the paste ends in order: it
    // gives the user's clipboard back, which would otherwise go with the program, the dictation
    // in its place. Returns once the insertion has ended, or after kInsertionEndLimit_ms; the
    // event loop runs meanwhile, without the user's input.
    void endInsertionForTheProgramsEnd();
    // Ends the running recording and hands it to a new pipeline; only while recording.
    void stopRecordingAndTranscribe(RecordingStopReason reason);
    // The recording limit was reached.
    void handleMaximumDurationReached();

    // The file-mention flow of the running recording, and the palette it opens.
    MentionFlow& mentionFlow() { return mentions_; }
    MentionCoordinator& mentionCoordinator() { return services_.mentionCoordinator; }

    // The running timers, or null; tests fire their ticks.
    QTimer* levelTimer() const { return levelTimer_.get(); }
    QTimer* elapsedTimer() const { return elapsedTimer_.get(); }

    // ---- Transcription pipeline ----
    ProcessingContext
    buildProcessingContext(const RecordingSessionContext& sessionContext,
                           const std::optional<RunningApplication>& targetApplication) const {
        return stages_.processingContext(sessionContext, targetApplication);
    }
    const PipelineGeneration& pipelineGeneration() const { return pipelineGeneration_; }

    // ---- Errors and alerts ----
    // Resets the flow, passes the state through failed to ready and shows the alert; returns
    // once the alert is answered. Any error that is not a VoiceInputError is reported as a
    // recognition failure of an unknown provider.
    void handleError(std::exception_ptr error);
    void handleError(const VoiceInputError& error);
    QString alertMessageText(const VoiceInputError& error) const;
    QString alertDetailMessage(const VoiceInputError& error) const;
    QString detailMessage(const VoiceInputError& error) const;
    QString detailMessage(const std::exception_ptr& error) const;
    // The error handed to the handler, as reported: VoiceInputError unchanged, anything else
    // as a recognition failure of an unknown provider.
    static VoiceInputError reportedError(const std::exception_ptr& error);

    // The panel's part of every state change.
    void mirrorStateOntoPanel(DictationState state);

signals:
    // The recognised text of a dictation begun while the translation composer was on screen,
    // for the composer. With nobody listening the text goes to the application as any other.
    void dictatedTextForComposer(const QString& text);

private:
    // Every connection to the hotkeys, kept together.
    void connectHotkeys();
    // What the file-mention flow asks of this dictation, and what it announces to it.
    MentionFlow::Host mentionHost();
    void connectMentionFlow();
    void connectRecordingLimit();
    // Escape or Return during a recording: the press no longer holds it, and it stops.
    void handleStopKey();

    // ---- Recording start ----
    bool isCurrentAttempt(const std::shared_ptr<RecordingSession>& recording) const {
        return recording_ == recording;
    }
    bool isReadyToRecord(const RecordingSession& recording) const;
    QCoro::Task<void> beginRecording(std::shared_ptr<RecordingSession> recording);
    RecordingPreflight::ContextInputs contextInputs(SpeechRecognitionLocale language,
                                                    const RecordingSession& recording) const;
    QCoro::Task<std::shared_ptr<SpeechStreamingSession>>
    openLiveSession(const RecordingSessionContext& context, QUuid liveSessionId);
    // A failure is logged and leaves the final recognition to the recorded file.
    QCoro::Task<void> openWholeRecordingPass(const RecordingSessionContext& context,
                                             std::shared_ptr<RecordingSession> recording);
    // The recording state, the panel and the timers, once the microphone runs.
    void startRecording(const std::shared_ptr<RecordingSession>& recording);
    // Starts the microphone for the attempt; false when the attempt ended meanwhile or the
    // microphone failed (the failure is handled).
    QCoro::Task<bool> startCapture(std::shared_ptr<RecordingSession> recording);
    QString selectedInputDeviceId() const;
    void presentSpeechModelAlert(const RecordingPreflight::SpeechLocaleCheck& speech);
    // Shows the live text when the session is the current one and the state is recording.
    void applyLiveTranscript(const LiveTranscriptSnapshot& snapshot, const QUuid& sessionId);
    void startRecordingTimers();
    void stopTimers();

    // ---- Default application profiles ----
    QList<Profile> defaultProfiles(SpeechRecognitionLocale locale) const;
    Profile defaultProfile(SpeechRecognitionLocale locale) const;

    // ---- Transcription pipeline ----
    QCoro::Task<void> runTranscriptionPipeline(QUuid pipelineId,
                                               std::shared_ptr<RecordingSession> recording,
                                               CancellationToken cancellation,
                                               std::optional<MentionPipelinePayload> mention);
    // The rest of a recording with file mentions, from its last segment's result: the
    // segments composed and processed one by one, then delivered.
    QCoro::Task<void> runMentionRoute(QUuid pipelineId, std::shared_ptr<RecordingSession> recording,
                                      const PipelineGate& gate, TranscriptionResult lastSegment,
                                      MentionPipelinePayload mention);
    // The pasting stage and the completion, for the processed text (the history keeps both).
    QCoro::Task<void> deliverProcessedText(QUuid pipelineId,
                                           std::shared_ptr<RecordingSession> recording,
                                           const PipelineGate& gate, ProcessingContext processing,
                                           TranscriptionResult transcript, ProcessedText processed);
    // Moves the state on for the next stage; false when the change is refused.
    bool enterStage(DictationState state);
    // A refused change means something else moved the dictation on: the text still reaches
    // the user, on the clipboard, and nothing is left recording.
    void keepTextAfterRefusal(const QString& text, DictationState refused);
    void logFinalRecognition(const TranscriptionStages::FinalRecognition& outcome);
    void logProcessed(const ProcessedText& processed, std::chrono::milliseconds duration);
    // The composer route stage: true when the translation composer took the text.
    bool routeToComposer(const QString& text, const RecordingSession& recording);
    // The completion stage: the dictation is complete, its record kept and its pipeline ended.
    // `transcript` is what was recognised, `processed` what reached the user.
    void completeDictation(const QUuid& pipelineId, const RecordingSession& recording,
                           const TranscriptionResult& transcript, const ProcessedText& processed);
    // Keeps the completed dictation in the history when the user has it on.
    void recordInHistory(const RecordingSession& recording, const TranscriptionResult& transcript,
                         const ProcessedText& processed);
    void finishPipelineIfCurrent(const QUuid& pipelineId, const RecordingSession& recording);

    // ---- Errors and alerts ----
    void presentErrorAlert(const VoiceInputError& error);
    // Acts on the paste-failure alert's answer.
    void openPermissionSettings(int response);
    int presentAlert(const ModalAlert::Content& content) const;

    Logger logger_{QStringLiteral("DictationOrchestrator")};
    const Services services_;
    const ProgramEnvironment environment_;
    const RecordingPreflight preflight_;
    TranscriptionStages stages_;
    const DictationHistory history_;
    const DefaultProfilesLoader::ProfilesByLocale defaultProfilesByLocale_;
    // The attempt or recording under way, from the press until its pipeline ends or an error;
    // pipelines and tasks hold their own references.
    std::shared_ptr<RecordingSession> recording_;
    MentionFlow mentions_;
    PipelineGeneration pipelineGeneration_;
    // Cancels the running pipeline; a newer stop cancels it, an error only lets it go.
    std::optional<CancellationToken> currentTask_;
    std::unique_ptr<QTimer> levelTimer_;
    std::unique_ptr<QTimer> elapsedTimer_;
    int elapsedSeconds_ = 0;
    // The failures whose alert is on screen now: one per kind, however often it happens.
    std::set<VoiceInputError::Case> errorAlertsOnScreen_;
};

} // namespace pemroy
