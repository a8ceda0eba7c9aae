#pragma once

#include "platform/interface/speech_recognition_result.h"
#include "platform/support/pcm_buffer.h"
#include "platform/support/pcm_format.h"

#include <QCoro/QCoroTask>
#include <QStringList>

#include <optional>

namespace pemroy {

// What one recogniser is built for.
struct SpeechRecognizerConfiguration {
    // BCP-47 identifier of the language recognised.
    QString locale{};
    // Results carry other readings of the same audio.
    bool alternativeTranscriptions = false;
    // Runs carry the recogniser's confidence.
    bool transcriptionConfidence = false;
    // Runs carry the stretch of audio they were heard in.
    bool audioTimeRange = false;
    // Provisional results come as soon as the recogniser has them, at some cost in accuracy
    // and work; otherwise less often.
    bool fastResults = false;

    bool operator==(const SpeechRecognizerConfiguration&) const = default;
};

// One run of recognition over one stretch of audio: prepared for an audio format, started,
// fed buffers, then finished through the end of its input or cancelled. Results come in order
// through nextResult(), provisional ones (isFinal false) replaced by later ones until a final
// result closes a stretch of speech.
//
// The coroutines are awaited on one thread with an event loop (the thread that uses the
// recogniser); appendInput() and endInput() may be called from any thread.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // Phrases that are likely to be said. Throws PlatformError when they cannot be set.
    virtual QCoro::Task<void> setContextualStrings(QStringList phrases) = 0;
    // The format the recogniser wants audio in when it comes as `considering`; none when the
    // recogniser cannot take such audio at all.
    virtual QCoro::Task<std::optional<PcmFormat>>
    bestAvailableAudioFormat(PcmFormat considering) = 0;
    // Loads what recognition in `format` needs. Throws PlatformError.
    virtual QCoro::Task<void> prepareToAnalyze(PcmFormat format) = 0;
    // What prepareToAnalyze() waited for, in English words for the log ("the decoder's
    // load, begun before the recording (2310 ms)"); empty when it had nothing to wait for, or
    // before it has returned.
    virtual QString preparationWaitedFor() const { return {}; }
    // Starts recognising the input given through appendInput(). Throws PlatformError.
    virtual QCoro::Task<void> start() = 0;
    // Queues one buffer in the prepared format; never blocks. Ignored after endInput().
    virtual void appendInput(PcmBuffer buffer) = 0;
    // No more input will come.
    virtual void endInput() = 0;
    // Recognises all input given (the input must have ended), delivers the final results and
    // ends the results. Throws PlatformError when recognition failed.
    virtual QCoro::Task<void> finalizeAndFinishThroughEndOfInput() = 0;
    // Stops at once and ends the results; never throws.
    virtual QCoro::Task<void> cancelAndFinishNow() = 0;
    // The next result; none once the results have ended. Throws the error that ended them.
    virtual QCoro::Task<std::optional<SpeechRecognitionResult>> nextResult() = 0;
};

} // namespace pemroy
