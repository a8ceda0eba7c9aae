#pragma once

#include "core/audio/audio_chunk_sink.h"
#include "core/stt/speech_streaming_session.h"
#include "core/stt/transcription_result.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <mutex>

namespace pemroy {

// The second recognition of a recording, over the audio of its file, done while the recording
// grows instead of after it ends, so that at the end only the tail is left to recognise. Every
// chunk written to the file comes in as it is captured and goes on to a session of its own in
// the very buffers a read of the finished file gives (`kBufferFrames` frames each, the last
// one shorter): the recogniser sees the same audio cut the same way, so the words are those of
// a pass over the finished file.
//
// append() may be called from any thread; finish() and cancel() on the session's (main)
// thread. Whoever starts a pass ends it with finish() or cancel().
class WholeRecordingPass : public AudioChunkSink,
                           public std::enable_shared_from_this<WholeRecordingPass> {
public:
    // Frames in each buffer a pass over a recorded file hands the recogniser.
    static constexpr qint64 kBufferFrames = 4096;

    // `session` is started and has had no audio yet.
    explicit WholeRecordingPass(std::shared_ptr<SpeechStreamingSession> session);

    // Queues the chunk; dropped once finish() or cancel() has ended the input.
    void append(const CapturedAudioChunk& chunk) override;
    // Hands on the tail, waits for recognition and returns its result, with durationMs copied
    // in. Throws CancellationError when `cancellation` is cancelled before or meanwhile,
    // or when the pass was cancelled, VoiceInputError::silentAudio when nothing was
    // recognised, and the session's errors.
    QCoro::Task<TranscriptionResult> finish(qint64 durationMs, CancellationToken cancellation);
    // Stops recognition at once and discards it; never throws.
    QCoro::Task<void> cancel();

private:
    bool isCancelled();
    // With the mutex held.
    void forwardWholeBuffers();
    void forwardPending(qint64 frames);
    // Ends the input; handOnTail: what is left goes to the session first.
    void endInput(bool handOnTail);

    const std::shared_ptr<SpeechStreamingSession> session_;
    std::mutex mutex_;
    // Audio not yet handed on: fewer than kBufferFrames frames between chunks.
    PcmBuffer pending_;
    bool ended_ = false;
    bool cancelled_ = false;
};

} // namespace pemroy
