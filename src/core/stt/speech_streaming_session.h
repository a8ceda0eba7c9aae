#pragma once

#include "core/audio/audio_chunk_sink.h"
#include "core/localization/localizer.h"
#include "core/stt/live_transcript_accumulator.h"
#include "core/stt/tracked_task.h"
#include "core/stt/transcription_result.h"
#include "core/stt/transcription_segment.h"
#include "platform/interface/speech_attributed_text.h"
#include "platform/interface/speech_engine.h"
#include "platform/interface/speech_recognizer.h"
#include "platform/interface/speech_time_range.h"
#include "platform/support/async/async_queue.h"
#include "platform/support/locale.h"
#include "platform/support/pcm_converter.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>
#include <optional>

namespace pemroy {

// One run of recognition over a live stream of audio chunks. Chunks go in through append()
// from any thread while the user speaks; a pump task converts them to the recogniser's format
// and feeds it, a results task turns each result into a segment, adds it to the live
// transcript and announces the transcript with transcriptChanged(). finish() ends the input,
// waits until recognition has caught up with every chunk given and returns the result;
// cancel() stops everything and discards it.
//
// The session is confined to the thread that made it (the main thread): start(), finish(),
// cancel(), both tasks and transcriptChanged() run there; decoding itself runs on the
// recogniser's own thread. Both streams are unbounded, so append() never waits and nothing is
// dropped while the session is open. Whoever starts a session ends it with finish() or
// cancel(); destroying the last handle ends nothing. Make sessions with make() (normally
// through the provider).
class SpeechStreamingSession : public QObject,
                               public AudioChunkSink,
                               public std::enable_shared_from_this<SpeechStreamingSession> {
    Q_OBJECT

public:
    // Builds the recogniser from the speech engine; starts nothing. The localizer words the
    // session's errors and must outlive the session.
    static std::shared_ptr<SpeechStreamingSession>
    make(SpeechEngine& engine, const Localizer& localizer, Locale locale,
         QStringList contextualStrings, bool enableAlternativeTranscriptions,
         bool enableTranscriptionConfidence, bool enableAudioTimeRange, bool enableFastResults);

    // Sets the contextual phrases and starts both tasks; a second call does nothing. Throws the
    // recogniser's error when the phrases cannot be set.
    QCoro::Task<void> start();
    // Queues the chunk; dropped once finish() or cancel() has ended the input. Any thread.
    void append(const CapturedAudioChunk& chunk) override;
    // Ends the input, waits for recognition and returns the final text and segments, with
    // durationMs copied in. Throws VoiceInputError::sttFailed (or CancellationError when the
    // session was cancelled meanwhile).
    QCoro::Task<TranscriptionResult> finish(qint64 durationMs);
    // finish() for a caller that can be cancelled: a cancellation while the session finishes
    // cancels it, from whichever thread it comes, and throws CancellationError; a result with
    // no text throws VoiceInputError::silentAudio.
    static QCoro::Task<TranscriptionResult>
    finishWithText(std::shared_ptr<SpeechStreamingSession> session, qint64 durationMs,
                   CancellationToken cancellation);
    // Stops recognition at once and discards the outcome; never throws.
    QCoro::Task<void> cancel();

    // One recogniser result as the pipeline's segment: a span per run, offsets and counts in
    // user-perceived characters, confidences and audio ranges only when asked for and finite.
    static TranscriptionSegment makeSegment(const SpeechAttributedText& text,
                                            const QList<SpeechAttributedText>& alternatives,
                                            const std::optional<SpeechTimeRange>& resultTimeRange,
                                            bool includeTranscriptionConfidence,
                                            bool includeAudioTimeRange);
    // The buffer in the target format: the buffer itself when it is in that format already,
    // else converted with `converter`, which is made anew whenever the source format changes.
    // The localizer words the errors.
    static PcmBuffer convert(const Localizer& localizer, const PcmBuffer& buffer,
                             const PcmFormat& target, std::optional<PcmFormat>& sourceFormat,
                             std::unique_ptr<PcmConverter>& converter);
    // What the converter still holds, in buffers of at most 4096 frames.
    static QList<PcmBuffer> drain(const Localizer& localizer, PcmConverter& converter,
                                  const PcmFormat& outputFormat);
    // Room for one converted buffer: the rate-scaled frame count (rounded down) plus 32.
    static qint64 conversionCapacity(const PcmBuffer& buffer, const PcmFormat& target);

signals:
    // The live transcript after each recogniser result.
    void transcriptChanged(const LiveTranscriptSnapshot& snapshot);

private:
    SpeechStreamingSession(const Localizer& localizer, Locale locale, QStringList contextualStrings,
                           bool enableTranscriptionConfidence, bool enableAudioTimeRange,
                           std::shared_ptr<SpeechRecognizer> recognizer);

    static QCoro::Task<void> pump(const Localizer& localizer, AsyncQueue<CapturedAudioChunk> chunks,
                                  std::shared_ptr<SpeechRecognizer> recognizer,
                                  CancellationToken token);
    static QCoro::Task<void> readResults(std::shared_ptr<SpeechRecognizer> recognizer,
                                         std::weak_ptr<SpeechStreamingSession> session,
                                         bool includeConfidence, bool includeAudioTimeRange,
                                         CancellationToken token);
    void deliver(const TranscriptionSegment& segment, bool isFinal);

    const Localizer& localizer_;
    const Locale locale_;
    const QStringList contextualStrings_;
    const bool enableTranscriptionConfidence_;
    const bool enableAudioTimeRange_;
    const std::shared_ptr<SpeechRecognizer> recognizer_;
    const AsyncQueue<CapturedAudioChunk> chunkStream_;

    LiveTranscriptAccumulator accumulator_;
    std::optional<TrackedTask> pumpTask_;
    std::optional<TrackedTask> resultsTask_;
    bool finishRequested_ = false;
    bool isTerminated_ = false;
};

} // namespace pemroy
