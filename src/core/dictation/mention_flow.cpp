/*
 * Runs the hand-over from one live speech session to the next while the palette is open.
 * handleMentionKey starts two background tasks, one finishing the old session and one opening the
 * new, and each reports through a shared Pending object that outlives a reset. finishSelection
 * then starts resume, which awaits both results in turn, extends the composition and lets switchTo
 * restart the recording. Since a reset can happen at any await, resume checks after each one that
 * the flow still exists and that its flowId is current.
 */
#include "core/dictation/mention_flow.h"

#include "core/errors/voice_input_error.h"
#include "platform/support/async/main_thread.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace pemroy {

MentionFlow::MentionFlow(DictationStateMachine& stateMachine, AudioCaptureManager& audioCapture,
                         MentionCoordinator& coordinator, Host host, QObject* parent)
    : QObject(parent), stateMachine_(stateMachine), audioCapture_(audioCapture),
      coordinator_(coordinator), host_(std::move(host)) {
    connect(&coordinator_, &MentionCoordinator::committed, this,
            [this](const FileMention& mention) { finishSelection(mention); });
    connect(&coordinator_, &MentionCoordinator::cancelled, this,
            [this] { finishSelection(std::nullopt); });
}

// Resetting first means a recording without a context also starts with the palette unavailable and
// no text left from the one before.
void MentionFlow::beginRecording(const RecordingSession& recording) {
    reset();
    const std::optional<RecordingSessionContext>& context = recording.context();
    if (!context) {
        return;
    }
    insertFormat_ = context->mentionInsertFormat;
    available_ = recording.destination() == TranscriptionDestination::frontmostApplication &&
                 !context->mentionRepositories.isEmpty();
    if (available_) {
        coordinator_.prewarm(context->mentionRepositories);
    }
}

// Both parts are needed: the id rules out an older hand-over, the state rules out one whose
// dictation has already moved on.
bool MentionFlow::isCurrent(const QUuid& flowId) const {
    return flowId_ == flowId && stateMachine_.currentState() == DictationState::mentionSelecting;
}

void MentionFlow::handleMentionKey() {
    if (stateMachine_.currentState() != DictationState::recording || !available_) {
        return;
    }
    const std::shared_ptr<RecordingSession> recording = host_.recording();
    if (coordinator_.panel().isVisible() || !recording || !recording->context() ||
        !recording->hasSpeechSession()) {
        return;
    }
    // A refused transition returns before anything is touched, so capture and the live session
    // simply carry on.
    if (!stateMachine_.transition(DictationState::mentionSelecting)) {
        return;
    }
    logger_.info(QStringLiteral("%{public}s"), QStringLiteral("Mention palette requested"));
    flowId_ = QUuid::createUuid();
    // From here on nothing captured reaches the file or a session until the resume.
    audioCapture_.suspendCapture();
    emit recordingPaused();
    // The recording goes on hands-free after the palette: releasing the key no longer stops it.
    recording->endPress();
    engaged_ = true;
    // Read after capture is suspended, so the duration covers just the audio recorded before the
    // pause.
    const qint64 durationMs = audioCapture_.capturedDurationMs();
    finishSegment(recording->takeSpeechSession(), durationMs);
    const RecordingSessionContext context = *recording->context();
    prewarmNextSegmentSession(context);

    // Presented last, so that even an immediate choice finds both pending results in place for
    // resume to await.
    coordinator_.present(context.mentionRepositories);
}

void MentionFlow::finishSegment(std::shared_ptr<SpeechStreamingSession> session,
                                qint64 durationMs) {
    const auto pending = std::make_shared<PendingSegment>();
    // The session is kept here as well as in the task, so that reset can cancel it while finish is
    // still running.
    pending->session = session;
    segmentFinish_ = pending;
    startMainTask([session = std::move(session), durationMs, pending]() -> QCoro::Task<void> {
        try {
            pending->value = co_await session->finish(durationMs);
        } catch (...) {
            // The error is stored rather than thrown, and the promise finishes either way;
            // otherwise resume would wait forever after a failure.
            pending->error = std::current_exception();
        }
        pending->promise.finish();
    });
}

void MentionFlow::prewarmNextSegmentSession(const RecordingSessionContext& context) {
    const QUuid sessionId = QUuid::createUuid();
    nextSessionId_ = sessionId;
    const auto pending = std::make_shared<PendingSession>();
    // Stored before the task runs, so resume can wait for a session that is still opening.
    nextSession_ = pending;
    // Not started once the dictation is gone: opening reaches into it.
    startMainTask(QPointer<MentionFlow>(this),
                  [open = host_.openSession, context, sessionId, pending]() -> QCoro::Task<void> {
                      std::shared_ptr<SpeechStreamingSession> session;
                      try {
                          session = co_await open(context, sessionId);
                      } catch (...) {
                          pending->error = std::current_exception();
                      }
                      // A reset during opening could not cancel a session that did not exist yet,
                      // so the task does it on arrival.
                      if (session && pending->abandoned) {
                          cancelLater(session);
                      } else if (session) {
                          pending->value = session;
                      }
                      pending->promise.finish();
                  });
}

void MentionFlow::finishSelection(const std::optional<FileMention>& mention) {
    // The flag is set before the task starts, so a second close, such as a cancel following a
    // commit, is ignored.
    if (stateMachine_.currentState() != DictationState::mentionSelecting || resumeInProgress_) {
        return;
    }
    resumeInProgress_ = true;
    const QUuid flowId = flowId_;
    const QPointer<MentionFlow> self(this);
    startMainTask(self, [self, mention, flowId]() -> QCoro::Task<void> {
        co_await self->resume(mention, flowId);
    });
}

QCoro::Task<void> MentionFlow::resume(std::optional<FileMention> mention, QUuid flowId) {
    const QPointer<MentionFlow> self(this);
    // Clears the flag only for its own hand-over; a late resume of an older one must not unlock a
    // newer one. The pointer check covers a flow destroyed by a handler of failed.
    const auto leave = [self, flowId] {
        if (self && self->flowId_ == flowId) {
            self->resumeInProgress_ = false;
        }
    };
    if (!isCurrent(flowId)) {
        co_return leave();
    }
    if (const std::shared_ptr<PendingSegment> segment = segmentFinish_) {
        co_await segment->future;
        if (!self) {
            co_return;
        }
        if (segment->error) {
            if (isCurrent(flowId)) {
                emit failed(segment->error);
            }
            co_return leave();
        }
        if (!isCurrent(flowId)) {
            co_return leave();
        }
        segmentFinish_.reset();
        // The text and its result are appended as a pair, because MentionCompositionStage leaves
        // the text unprocessed when the counts differ. Speech goes in before the mention, keeping
        // the spoken order.
        composition_.appendSpeech(segment->value->text);
        segments_.append(*segment->value);
    }
    if (!isCurrent(flowId)) {
        co_return leave();
    }
    if (mention) {
        composition_.appendMention(*mention);
        logger_.info(QStringLiteral("Mention inserted path=%{private}s"), mention->relativePath);
    }
    const std::shared_ptr<PendingSession> next = nextSession_;
    if (!next || !nextSessionId_) {
        if (isCurrent(flowId)) {
            emit failed(std::make_exception_ptr(VoiceInputError::sttFailed(
                kSpeechProviderId, QStringLiteral("Mention next segment session is missing"))));
        }
        co_return leave();
    }
    co_await next->future;
    if (!self) {
        co_return;
    }
    if (next->error) {
        if (isCurrent(flowId)) {
            emit failed(next->error);
        }
        co_return leave();
    }
    if (!isCurrent(flowId) || !next->value) {
        if (next->value) {
            // Emptying the value while taking it gives the session a single owner, so reset and
            // resume cannot both cancel it.
            cancelLater(*std::exchange(next->value, std::nullopt));
        }
        co_return leave();
    }
    const std::shared_ptr<SpeechStreamingSession> session =
        *std::exchange(next->value, std::nullopt);
    switchTo(session, *nextSessionId_, mention.has_value());
    leave();
}

void MentionFlow::switchTo(std::shared_ptr<SpeechStreamingSession> session, const QUuid& sessionId,
                           bool inserted) {
    nextSession_.reset();
    const std::shared_ptr<RecordingSession> recording = host_.recording();
    if (!recording) {
        cancelLater(std::move(session));
        return;
    }
    // The new session is attached before capture resumes, so the first audio after the pause has
    // somewhere to go.
    recording->attachSpeechSession(std::move(session), sessionId);
    stateMachine_.transition(DictationState::recording);
    audioCapture_.resumeCapture();
    emit recordingResumed(livePrefix());
    logger_.info(QStringLiteral("Recording resumed after mention (inserted=%{bool,public}d)"),
                 inserted);
    // The reason is cleared as it is read, so one limit leads to one stop request.
    if (const std::optional<RecordingStopReason> reason =
            std::exchange(stopReasonAfterResume_, std::nullopt)) {
        recording->endPress();
        emit stopRequested(*reason);
    }
}

void MentionFlow::stopAfterResume(RecordingStopReason reason) {
    // Stored before the palette closes, so the resume that follows can find it. If a resume is
    // already under way, finishSelection does nothing and switchTo picks the reason up.
    stopReasonAfterResume_ = reason;
    if (coordinator_.panel().isVisible()) {
        coordinator_.panel().cancel();
    } else {
        finishSelection(std::nullopt);
    }
}

std::optional<MentionPipelinePayload> MentionFlow::pipelinePayload() const {
    // engaged_ stays true after a cancelled palette too, since the recording has been split into
    // segments even without a mention.
    if (!engaged_) {
        return std::nullopt;
    }
    return MentionPipelinePayload{composition_, segments_};
}

QString MentionFlow::livePrefix() const {
    if (!engaged_) {
        return QString();
    }
    const QString rendered = composition_.render(std::nullopt, insertFormat_);
    return rendered.isEmpty() ? rendered : rendered + QLatin1Char(' ');
}

void MentionFlow::reset() {
    coordinator_.cancelLoad();
    coordinator_.panel().dismiss();
    engaged_ = false;
    available_ = false;
    composition_ = TranscriptComposition();
    segments_.clear();
    // The new id makes a resume still waiting on an older hand-over leave without appending text
    // or emitting an error.
    flowId_ = QUuid::createUuid();
    resumeInProgress_ = false;
    stopReasonAfterResume_.reset();
    // Nobody takes the segment's text any more: stop its recognition instead of letting it run
    // to the end of what was said.
    if (const std::shared_ptr<PendingSegment> segment = std::exchange(segmentFinish_, nullptr);
        segment && !segment->future.isFinished()) {
        detach(segment->session->cancel());
    }
    nextSessionId_.reset();
    if (const std::shared_ptr<PendingSession> next = std::exchange(nextSession_, nullptr)) {
        // Covers both timings: a session still opening is cancelled by its task on arrival, one
        // already waiting is cancelled here.
        next->abandoned = true;
        if (next->value) {
            cancelLater(*std::exchange(next->value, std::nullopt));
        }
    }
}

// Cancelling is asynchronous, so the task owns the session until it completes, independently of
// this flow.
void MentionFlow::cancelLater(std::shared_ptr<SpeechStreamingSession> session) {
    if (!session) {
        return;
    }
    startMainTask(
        [session = std::move(session)]() -> QCoro::Task<void> { co_await session->cancel(); });
}

} // namespace pemroy
