/*
 * Cuts captured int16 audio into buffers of kBufferFrames frames and feeds them to a speech
 * session. append() collects frames in pending_ and forwards the full buffers; finish() flushes
 * the remainder and awaits the text, while cancel() drops it. The mutex guards the pending audio
 * and both flags, and stays held while the session is given audio, so buffers arrive in order.
 */
#include "core/stt/whole_recording_pass.h"

#include "core/errors/voice_input_error.h"
#include "core/text/text_measure.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"

#include <exception>
#include <optional>

namespace pemroy {
namespace {

bool sameFormat(const PcmBuffer& a, const PcmBuffer& b) {
    return a.sampleFormat == b.sampleFormat && a.sampleRate == b.sampleRate &&
           a.channelCount == b.channelCount;
}

} // namespace

WholeRecordingPass::WholeRecordingPass(std::shared_ptr<SpeechStreamingSession> session)
    : session_(std::move(session)) {}

void WholeRecordingPass::append(const CapturedAudioChunk& chunk) {
    const PcmBuffer& buffer = chunk.buffer();
    const std::lock_guard lock(mutex_);
    if (ended_ || buffer.frameCount <= 0) {
        return;
    }
    if (buffer.sampleFormat != PcmSampleFormat::int16 || !buffer.isWellFormed()) {
        // Not audio a file holds: handed on as it came, after what came before it.
        forwardPending(pending_.frameCount);
        session_->append(chunk);
        return;
    }
    // One buffer has one format, so a change of format sends out the old frames first, even as a
    // short buffer.
    if (pending_.frameCount > 0 && !sameFormat(pending_, buffer)) {
        forwardPending(pending_.frameCount);
    }
    if (pending_.frameCount == 0) {
        pending_ = PcmBuffer{buffer.sampleFormat, buffer.sampleRate, buffer.channelCount, 0, {}};
    }
    pending_.data.append(buffer.data.constData(), buffer.frameCount * buffer.bytesPerFrame());
    pending_.frameCount += buffer.frameCount;
    forwardWholeBuffers();
}

void WholeRecordingPass::forwardWholeBuffers() {
    // With 3000 frames pending, a chunk of 6000 makes 9000: two buffers of 4096 go out and 808
    // frames stay.
    while (pending_.frameCount >= kBufferFrames) {
        forwardPending(kBufferFrames);
    }
}

void WholeRecordingPass::forwardPending(qint64 frames) {
    if (frames <= 0) {
        return;
    }
    const qsizetype bytes = qsizetype(frames * pending_.bytesPerFrame());
    PcmBuffer head = pending_;
    head.frameCount = frames;
    head.data = pending_.data.left(bytes);
    pending_.data.remove(0, bytes);
    pending_.frameCount -= frames;
    session_->append(CapturedAudioChunk(std::move(head)));
}

void WholeRecordingPass::endInput(bool handOnTail) {
    const std::lock_guard lock(mutex_);
    if (ended_) {
        return;
    }
    // Set under the same lock that append() takes, so no chunk can slip in behind the tail.
    ended_ = true;
    if (handOnTail) {
        forwardPending(pending_.frameCount);
    }
    pending_ = PcmBuffer{};
}

bool WholeRecordingPass::isCancelled() {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

QCoro::Task<TranscriptionResult> WholeRecordingPass::finish(qint64 durationMs,
                                                            CancellationToken cancellation) {
    // Holds the pass alive across the suspensions below, even if the caller lets go of it.
    const std::shared_ptr<WholeRecordingPass> self = shared_from_this();
    const std::shared_ptr<SpeechStreamingSession> session = session_;
    std::optional<TranscriptionResult> result;
    std::exception_ptr failure;
    try {
        cancellation.throwIfCancelled();
        if (isCancelled()) {
            throw CancellationError();
        }
        endInput(true);
        result = co_await SpeechStreamingSession::finishWithText(session, durationMs, cancellation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The cleanup stands outside the handler because co_await is not allowed inside a catch block.
    if (failure) {
        // Does nothing when the input was already ended above; after an early cancellation it
        // discards the pending audio.
        endInput(false);
        co_await session->cancel();
        std::rethrow_exception(failure);
    }
    co_return std::move(*result);
}

QCoro::Task<void> WholeRecordingPass::cancel() {
    const std::shared_ptr<WholeRecordingPass> self = shared_from_this();
    {
        // The lock has a scope of its own because endInput() locks the same non-recursive mutex
        // and would otherwise deadlock.
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    endInput(false);
    co_await session_->cancel();
}

} // namespace pemroy
