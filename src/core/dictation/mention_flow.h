#pragma once

#include "core/audio/audio_capture_manager.h"
#include "core/audio/recording_stop_reason.h"
#include "core/dictation/mention_pipeline_payload.h"
#include "core/dictation/recording_session.h"
#include "core/mention/mention_coordinator.h"
#include "core/state/dictation_state_machine.h"
#include "core/stt/live_transcript_snapshot.h"
#include "core/stt/speech_streaming_session.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// The file-mention half of a recording. The mention key pauses the recording: capture is
// suspended, the live session is finished as one speech segment while the next session opens
// in the background, and the palette opens. When the palette closes (a file chosen or not),
// the finished segment and the chosen file join the recording's composition and recording
// resumes on the new session; so one dictation becomes speech segments with file references
// between them. An identifier renewed at every mention key and reset keeps late work of a
// past hand-over from acting. Main thread only.
class MentionFlow : public QObject {
    Q_OBJECT

public:
    // What the flow asks of the dictation it belongs to.
    struct Host {
        // The running recording, or null.
        std::function<std::shared_ptr<RecordingSession>()> recording;
        // Opens and starts a live session whose transcripts are named `sessionId`.
        std::function<QCoro::Task<std::shared_ptr<SpeechStreamingSession>>(
            const RecordingSessionContext&, QUuid sessionId)>
            openSession;
    };

    MentionFlow(DictationStateMachine& stateMachine, AudioCaptureManager& audioCapture,
                MentionCoordinator& coordinator, Host host, QObject* parent = nullptr);

    // A recording has started: the flow starts empty, and the palette is offered when the
    // text is for an application and repositories are registered (their listing is warmed).
    void beginRecording(const RecordingSession& recording);
    // Whether the mention key may open the palette during this recording.
    bool isAvailable() const { return available_; }
    void handleMentionKey();
    // Closes the palette: with the chosen file, or none for a cancel. Only the first close
    // of a hand-over counts.
    void finishSelection(const std::optional<FileMention>& mention);
    // The recording limit was reached while the palette was open: it closes as a cancel and
    // the recording stops with `reason` once it has resumed.
    void stopAfterResume(RecordingStopReason reason);
    // What the pipeline takes over when the key was used in this recording.
    std::optional<MentionPipelinePayload> pipelinePayload() const;
    // The composition so far and a space, shown before the live text (empty without mentions).
    QString livePrefix() const;
    // Closes the palette silently and drops everything of the recording's hand-overs.
    void reset();

signals:
    // The mention key paused the recording: capture is suspended until it resumes.
    void recordingPaused();
    // The recording goes on after the palette; `liveText` is what the recording shows so far.
    void recordingResumed(const QString& liveText);
    // A hand-over failed; the dictation ends with the error.
    void failed(std::exception_ptr error);
    // The recording, resumed, is to stop now (the limit was reached while the palette was
    // open).
    void stopRequested(RecordingStopReason reason);

private:
    template <typename T> struct Pending {
        Pending() : future(promise.future()) { promise.start(); }
        std::optional<T> value;
        std::exception_ptr error;
        // The flow has let go: a session that arrives now is cancelled.
        bool abandoned = false;
        QPromise<void> promise;
        QFuture<void> future;
    };
    struct PendingSegment : Pending<TranscriptionResult> {
        // The session being finished: a reset cancels it.
        std::shared_ptr<SpeechStreamingSession> session;
    };
    using PendingSession = Pending<std::shared_ptr<SpeechStreamingSession>>;

    bool isCurrent(const QUuid& flowId) const;
    void finishSegment(std::shared_ptr<SpeechStreamingSession> session, qint64 durationMs);
    void prewarmNextSegmentSession(const RecordingSessionContext& context);
    QCoro::Task<void> resume(std::optional<FileMention> mention, QUuid flowId);
    void switchTo(std::shared_ptr<SpeechStreamingSession> session, const QUuid& sessionId,
                  bool inserted);
    static void cancelLater(std::shared_ptr<SpeechStreamingSession> session);

    DictationStateMachine& stateMachine_;
    AudioCaptureManager& audioCapture_;
    MentionCoordinator& coordinator_;
    const Host host_;
    bool available_ = false;
    bool engaged_ = false;
    MentionInsertFormat insertFormat_ = MentionInsertFormat::atRelativePath;
    TranscriptComposition composition_;
    QList<TranscriptionResult> segments_;
    std::shared_ptr<PendingSegment> segmentFinish_;
    std::shared_ptr<PendingSession> nextSession_;
    std::optional<QUuid> nextSessionId_;
    bool resumeInProgress_ = false;
    QUuid flowId_ = QUuid::createUuid();
    std::optional<RecordingStopReason> stopReasonAfterResume_;
    Logger logger_{QStringLiteral("DictationOrchestrator")};
};

} // namespace pemroy
