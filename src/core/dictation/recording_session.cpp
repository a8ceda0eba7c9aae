/*
 * Ties the recognition session, the second pass and the recorded file to the recording's lifetime.
 * Attaching points a router at its consumer, and taking or abandoning detaches it. speechEnded_
 * records whether the session still needs a cancel from here.
 */
#include "core/dictation/recording_session.h"

#include "core/audio/audio_encoder.h"
#include "platform/support/async/main_thread.h"

#include <stdexcept>
#include <utility>

namespace pemroy {
namespace {

// On the next turn of the event loop: this may run inside a destructor or a cancellation
// callback, where nothing may be awaited.
void cancelLater(std::shared_ptr<SpeechStreamingSession> session) {
    // The task holds its own reference, so the session can outlive the recording.
    startMainTask(
        [session = std::move(session)]() -> QCoro::Task<void> { co_await session->cancel(); });
}

} // namespace

RecordingSession::RecordingSession(Target target, TranscriptionDestination destination)
    : target_(std::move(target)), destination_(destination) {}

RecordingSession::~RecordingSession() {
    abandon();
    if (recording_) {
        AudioEncoder().deleteTemporaryFile(recording_->fileUrl);
    }
}

void RecordingSession::attachSpeechSession(std::shared_ptr<SpeechStreamingSession> session) {
    speechSession_ = std::move(session);
    // takeSpeechSession() and finishSpeech() set this; without the reset, abandon() would leave a
    // later session running.
    speechEnded_ = false;
    audioRouter_->setTarget(speechSession_);
}

void RecordingSession::attachWholeRecordingPass(std::shared_ptr<WholeRecordingPass> pass) {
    wholeRecordingPass_ = std::move(pass);
    wholeRecordingRouter_->setTarget(wholeRecordingPass_);
}

void RecordingSession::attachSpeechSession(std::shared_ptr<SpeechStreamingSession> session,
                                           QUuid sessionId) {
    liveSessionId_ = sessionId;
    attachSpeechSession(std::move(session));
}

std::shared_ptr<SpeechStreamingSession> RecordingSession::takeSpeechSession() {
    audioRouter_->setTarget(nullptr);
    // With a null identifier, late transcripts of the session no longer match the recording.
    liveSessionId_ = QUuid();
    speechEnded_ = true;
    return std::exchange(speechSession_, nullptr);
}

// The caller must keep the recording alive during the wait, as speechEnded_ is written afterwards.
QCoro::Task<TranscriptionResult> RecordingSession::finishSpeech(qint64 durationMs,
                                                                CancellationToken cancellation) {
    if (!speechSession_) {
        throw std::logic_error("the recording has no live session to finish");
    }
    // A local reference keeps the session alive if it is taken meanwhile.
    const std::shared_ptr<SpeechStreamingSession> session = speechSession_;
    const CancellationToken::Registration cancelSession =
        cancellation.onCancel([session] { cancelLater(session); });
    // Held back so that speechEnded_ is set on failure too, and abandon() does not cancel a
    // session whose finish() threw.
    std::exception_ptr failure;
    TranscriptionResult result;
    try {
        result = co_await session->finish(durationMs);
    } catch (...) {
        failure = std::current_exception();
    }
    speechEnded_ = true;
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return result;
}

void RecordingSession::abandon() {
    audioRouter_->setTarget(nullptr);
    wholeRecordingRouter_->setTarget(nullptr);
    if (wholeRecordingPass_) {
        // A pass that has finished ignores it.
        startMainTask([pass = std::exchange(wholeRecordingPass_, nullptr)]() -> QCoro::Task<void> {
            co_await pass->cancel();
        });
    }
    if (speechSession_ && !speechEnded_) {
        // Set before the cancel is scheduled, so a second call skips it.
        speechEnded_ = true;
        cancelLater(speechSession_);
    }
}

} // namespace pemroy
