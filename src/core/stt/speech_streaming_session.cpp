/*
 * Carries audio chunks through a recogniser and gathers its results into one transcript, using two
 * tasks that meet only at the recogniser. The pump takes chunks from chunkStream_, converts them
 * and feeds them in; readResults() takes the results out and hands each to deliver(), which
 * updates accumulator_. Closing the queue is what ends a run normally: the pump empties it, ends
 * the recogniser's input, and finish() then waits for the results to run out. finishRequested_ and
 * isTerminated_ are set before the first suspension in finish() and cancel() respectively, so a
 * repeated call sees them.
 */
#include "core/stt/speech_streaming_session.h"

#include "core/errors/voice_input_error.h"
#include "core/text/text_measure.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace pemroy {
namespace {

constexpr qint64 kDrainFrames = 4096;
// Spare frames on top of the computed size, for a conversion that gives slightly more than the
// rate ratio predicts.
constexpr qint64 kCapacityMargin = 32;

VoiceInputError sttError(const Localizer& localizer, const QString& key) {
    return VoiceInputError::sttFailed(kSpeechProviderId, localizer.text(key));
}

// A PlatformError carries its own message, which is preferred to the generic what() text.
QString descriptionOf(const std::exception& error) {
    if (const auto* platformError = dynamic_cast<const PlatformError*>(&error)) {
        return platformError->message();
    }
    return QString::fromUtf8(error.what());
}

// How finish() reports a task's failure: cancellations stay cancellations, our own errors pass
// unchanged, anything else becomes a recognition failure with its description.
[[noreturn]] void rethrowMapped(const std::exception_ptr& error) {
    try {
        // Handlers are tried in order, so the two specific types must stay ahead of
        // std::exception, or their errors could be turned into general recognition failures.
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const VoiceInputError&) {
        throw;
    } catch (const std::exception& other) {
        throw VoiceInputError::sttFailed(kSpeechProviderId, descriptionOf(other));
    } catch (...) {
        throw VoiceInputError::sttFailed(kSpeechProviderId, QStringLiteral("unknown error"));
    }
}

const Logger& logger() {
    static const Logger log(QStringLiteral("SpeechStreamingSession"));
    return log;
}

} // namespace

std::shared_ptr<SpeechStreamingSession>
SpeechStreamingSession::make(SpeechEngine& engine, const Localizer& localizer, Locale locale,
                             QStringList contextualStrings, bool enableAlternativeTranscriptions,
                             bool enableTranscriptionConfidence, bool enableAudioTimeRange,
                             bool enableFastResults) {
    const SpeechRecognizerConfiguration configuration{
        .locale = locale.identifier(),
        .alternativeTranscriptions = enableAlternativeTranscriptions,
        .transcriptionConfidence = enableTranscriptionConfidence,
        .audioTimeRange = enableAudioTimeRange,
        .fastResults = enableFastResults,
    };
    std::shared_ptr<SpeechRecognizer> recognizer = engine.makeRecognizer(configuration);
    // The constructor is private, so std::make_shared cannot call it. The session must be held by
    // a shared_ptr from the start, because start(), finish() and cancel() call shared_from_this().
    return std::shared_ptr<SpeechStreamingSession>(new SpeechStreamingSession(
        localizer, std::move(locale), std::move(contextualStrings), enableTranscriptionConfidence,
        enableAudioTimeRange, std::move(recognizer)));
}

SpeechStreamingSession::SpeechStreamingSession(const Localizer& localizer, Locale locale,
                                               QStringList contextualStrings,
                                               bool enableTranscriptionConfidence,
                                               bool enableAudioTimeRange,
                                               std::shared_ptr<SpeechRecognizer> recognizer)
    : localizer_(localizer), locale_(std::move(locale)),
      contextualStrings_(std::move(contextualStrings)),
      enableTranscriptionConfidence_(enableTranscriptionConfidence),
      enableAudioTimeRange_(enableAudioTimeRange), recognizer_(std::move(recognizer)) {}

QCoro::Task<void> SpeechStreamingSession::start() {
    // Keeps the session alive while this coroutine is suspended, even if the caller drops its
    // handle.
    const std::shared_ptr<SpeechStreamingSession> self = shared_from_this();
    if (pumpTask_ || resultsTask_) {
        co_return;
    }
    if (!contextualStrings_.isEmpty()) {
        co_await recognizer_->setContextualStrings(contextualStrings_);
        if (pumpTask_ || resultsTask_) {
            co_return; // a second start() got through while the phrases were being set
        }
    }
    resultsTask_.emplace();
    // The task gets only a weak handle: a strong one would let the session and its own running
    // task keep each other alive. The TrackedTask is created first because the coroutine needs its
    // token.
    resultsTask_->run(readResults(recognizer_, weak_from_this(), enableTranscriptionConfidence_,
                                  enableAudioTimeRange_, resultsTask_->token()));
    pumpTask_.emplace();
    pumpTask_->run(pump(localizer_, chunkStream_, recognizer_, pumpTask_->token()));
}

void SpeechStreamingSession::append(const CapturedAudioChunk& chunk) {
    chunkStream_.push(chunk);
}

QCoro::Task<TranscriptionResult>
SpeechStreamingSession::finishWithText(std::shared_ptr<SpeechStreamingSession> session,
                                       qint64 durationMs, CancellationToken cancellation) {
    // The callback may run on the cancelling thread, so it only starts a main-thread task, where
    // the session may be touched. The captured handle keeps the session alive until then.
    const CancellationToken::Registration onCancel = cancellation.onCancel([session] {
        startMainTask([session]() -> QCoro::Task<void> { co_await session->cancel(); });
    });
    TranscriptionResult result = co_await session->finish(durationMs);
    // Catches a cancellation that came too late to make finish() fail; its result must still not
    // be returned.
    cancellation.throwIfCancelled();
    // Text made only of spaces and line breaks counts as silence.
    if (text::trimmedWhitespaceAndNewlines(result.text).isEmpty()) {
        throw VoiceInputError::silentAudio();
    }
    co_return result;
}

QCoro::Task<TranscriptionResult> SpeechStreamingSession::finish(qint64 durationMs) {
    const std::shared_ptr<SpeechStreamingSession> self = shared_from_this();
    if (finishRequested_ || isTerminated_) {
        throw sttError(localizer_, QStringLiteral("stt.error.sessionAlreadyFinished"));
    }
    finishRequested_ = true;
    chunkStream_.finish();
    // The request is already recorded and the queue closed, so after this error a further finish()
    // reports sessionAlreadyFinished.
    if (!pumpTask_ || !resultsTask_) {
        throw sttError(localizer_, QStringLiteral("stt.error.sessionNotStarted"));
    }
    // Copies: a cancel() meanwhile must not pull the tasks from under this wait.
    const TrackedTask pumpTask = *pumpTask_;
    const TrackedTask resultsTask = *resultsTask_;
    std::exception_ptr failure;
    try {
        // The pump goes first because it ends the recogniser's input. If it fails, its error is
        // the one reported and the results task is not waited for.
        co_await pumpTask.result();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            co_await resultsTask.result();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        rethrowMapped(failure);
    }
    // Reached only on success. After a failure the flag is left as it was, so the caller's
    // cancel() can still stop the recogniser and the tasks.
    isTerminated_ = true;
    co_return TranscriptionResult{
        .text = accumulator_.finalized,
        .language = locale_.identifier(),
        .durationMs = durationMs,
        .provider = kSpeechProviderId,
        .confidence = TranscriptionResult::weightedConfidence(accumulator_.finalizedSegments),
        .segments = accumulator_.finalizedSegments,
    };
}

QCoro::Task<void> SpeechStreamingSession::cancel() {
    const std::shared_ptr<SpeechStreamingSession> self = shared_from_this();
    if (isTerminated_) {
        co_return;
    }
    // Set before the first suspension, so a second cancel() returns at once, without waiting for
    // the first, and a later finish() is refused.
    isTerminated_ = true;
    chunkStream_.finish();
    recognizer_->endInput();
    if (pumpTask_) {
        pumpTask_->cancel();
    }
    if (resultsTask_) {
        resultsTask_->cancel();
    }
    // The tokens are cancelled before this wait, so a result that still arrives is dropped by
    // readResults() instead of being delivered.
    co_await recognizer_->cancelAndFinishNow();
    if (pumpTask_) {
        // Waits for the task to end without asking for its result(), since the outcome is being
        // discarded.
        co_await pumpTask_->finished();
    }
    if (resultsTask_) {
        co_await resultsTask_->finished();
    }
}

void SpeechStreamingSession::deliver(const TranscriptionSegment& segment, bool isFinal) {
    emit transcriptChanged(accumulator_.consume(segment, isFinal));
}

// Feeds the recogniser until the queue is closed and empty. It is static and holds no session
// handle, but it does hold a reference to the localizer, which must therefore outlive the task.
QCoro::Task<void> SpeechStreamingSession::pump(const Localizer& localizer,
                                               AsyncQueue<CapturedAudioChunk> chunks,
                                               std::shared_ptr<SpeechRecognizer> recognizer,
                                               CancellationToken token) {
    std::optional<PcmFormat> analyzerFormat;
    bool analyzerStarted = false;
    std::optional<PcmFormat> sourceFormat;
    std::unique_ptr<PcmConverter> converter;
    std::exception_ptr failure;
    try {
        while (const std::optional<CapturedAudioChunk> chunk = co_await chunks.next()) {
            token.throwIfCancelled();
            // The first chunk settles the recogniser's format for the whole run; later chunks are
            // converted to it even if their own format changes. Nothing is started for a session
            // that gets no audio.
            if (!analyzerFormat) {
                QElapsedTimer waiting;
                waiting.start();
                const std::optional<PcmFormat> format =
                    co_await recognizer->bestAvailableAudioFormat(pcmFormatOf(chunk->buffer()));
                if (!format) {
                    throw sttError(localizer, QStringLiteral("stt.error.unsupportedAudioFormat"));
                }
                co_await recognizer->prepareToAnalyze(*format);
                co_await recognizer->start();
                analyzerFormat = format;
                analyzerStarted = true;
                // The moment the first audio reaches the recogniser: what a press waits for
                // before its words can appear. The audio meanwhile waits in the stream.
                const QString waitedFor = recognizer->preparationWaitedFor();
                logger().info(QStringLiteral("Speech recognition started with the first audio, "
                                             "which waited %{public}lld ms for %{public}s"),
                              waiting.elapsed(),
                              waitedFor.isEmpty() ? QStringLiteral("the recogniser") : waitedFor);
            }
            recognizer->appendInput(
                convert(localizer, chunk->buffer(), *analyzerFormat, sourceFormat, converter));
        }
        // A converter exists only if some chunk needed one. Its remaining frames must go in before
        // endInput(), or the end of the speech would be missing.
        if (converter) {
            for (const PcmBuffer& buffer : drain(localizer, *converter, *analyzerFormat)) {
                recognizer->appendInput(buffer);
            }
        }
        recognizer->endInput();
        // Without a chunk the recogniser was never started, so there is no input to finalise and
        // it is simply stopped.
        if (analyzerStarted) {
            co_await recognizer->finalizeAndFinishThroughEndOfInput();
        } else {
            co_await recognizer->cancelAndFinishNow();
        }
    } catch (...) {
        // The recogniser has to be stopped with co_await, which a catch handler does not allow, so
        // the error waits outside it.
        failure = std::current_exception();
    }
    if (failure) {
        recognizer->endInput();
        co_await recognizer->cancelAndFinishNow();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> SpeechStreamingSession::readResults(std::shared_ptr<SpeechRecognizer> recognizer,
                                                      std::weak_ptr<SpeechStreamingSession> session,
                                                      bool includeConfidence,
                                                      bool includeAudioTimeRange,
                                                      CancellationToken token) {
    while (const std::optional<SpeechRecognitionResult> result =
               co_await recognizer->nextResult()) {
        token.throwIfCancelled();
        const TranscriptionSegment segment =
            makeSegment(result->text, result->alternatives, result->range, includeConfidence,
                        includeAudioTimeRange);
        // Once the session is gone, results are still read but no longer delivered.
        if (const std::shared_ptr<SpeechStreamingSession> alive = session.lock()) {
            alive->deliver(segment, result->isFinal);
        }
    }
}

// For 1000 frames going from 48000 to 16000 Hz, the scaled count 333.33 is cut to 333 and the
// capacity is 365.
qint64 SpeechStreamingSession::conversionCapacity(const PcmBuffer& buffer,
                                                  const PcmFormat& target) {
    const double scaled = target.sampleRate / buffer.sampleRate * double(buffer.frameCount);
    return qint64(std::trunc(scaled)) + kCapacityMargin;
}

PcmBuffer SpeechStreamingSession::convert(const Localizer& localizer, const PcmBuffer& buffer,
                                          const PcmFormat& target,
                                          std::optional<PcmFormat>& sourceFormat,
                                          std::unique_ptr<PcmConverter>& converter) {
    const PcmFormat format = pcmFormatOf(buffer);
    if (format == target) {
        return buffer;
    }
    // sourceFormat and converter belong to the caller and carry over from chunk to chunk, so one
    // converter serves a run of chunks in the same format. An empty sourceFormat compares unequal
    // to any format.
    if (!converter || sourceFormat != format) {
        sourceFormat = format;
        converter = PcmConverter::make(format, target);
        if (!converter) {
            throw sttError(localizer, QStringLiteral("stt.error.converterCreationFailed"));
        }
    }
    const qint64 capacity = conversionCapacity(buffer, target);
    // The frame count of an output buffer is a 32-bit number.
    if (capacity > std::numeric_limits<qint32>::max() || !target.isValid()) {
        throw sttError(localizer, QStringLiteral("stt.error.bufferCreationFailed"));
    }
    bool provided = false;
    const PcmConverter::InputBlock input =
        [&buffer, &provided](PcmConverter::InputStatus& status) -> std::optional<PcmBuffer> {
        // The converter may ask again within one call. It gets the buffer once, then noDataNow
        // rather than endOfStream, because more chunks may follow; without the flag the same audio
        // would be fed repeatedly.
        if (provided) {
            status = PcmConverter::InputStatus::noDataNow;
            return std::nullopt;
        }
        provided = true;
        status = PcmConverter::InputStatus::haveData;
        return buffer;
    };
    PcmBuffer output;
    QString errorDescription;
    if (converter->convert(output, capacity, input, &errorDescription) ==
        PcmConverter::OutputStatus::error) {
        // The converter's own description wins over the general localised text.
        if (!errorDescription.isEmpty()) {
            throw VoiceInputError::sttFailed(kSpeechProviderId, errorDescription);
        }
        throw sttError(localizer, QStringLiteral("stt.error.conversionFailed"));
    }
    return output;
}

QList<PcmBuffer> SpeechStreamingSession::drain(const Localizer& localizer, PcmConverter& converter,
                                               const PcmFormat& outputFormat) {
    QList<PcmBuffer> buffers;
    const PcmConverter::InputBlock endOfStream =
        [](PcmConverter::InputStatus& status) -> std::optional<PcmBuffer> {
        status = PcmConverter::InputStatus::endOfStream;
        return std::nullopt;
    };
    while (true) {
        if (!outputFormat.isValid()) {
            throw sttError(localizer, QStringLiteral("stt.error.trailingBufferCreationFailed"));
        }
        PcmBuffer output;
        QString errorDescription;
        const PcmConverter::OutputStatus status =
            converter.convert(output, kDrainFrames, endOfStream, &errorDescription);
        // Frames are collected before the status is looked at, because the call that reports the
        // end may also deliver some. If 10000 frames remain and each call fills its buffer, the
        // list holds 4096, 4096 and 1808.
        if (output.frameCount > 0) {
            buffers.append(output);
        }
        switch (status) {
        case PcmConverter::OutputStatus::haveData:
            continue;
        case PcmConverter::OutputStatus::inputRanDry:
        case PcmConverter::OutputStatus::endOfStream:
            return buffers;
        case PcmConverter::OutputStatus::error:
            if (!errorDescription.isEmpty()) {
                throw VoiceInputError::sttFailed(kSpeechProviderId, errorDescription);
            }
            throw sttError(localizer, QStringLiteral("stt.error.trailingConversionFailed"));
        }
        // Reached only by a status outside the cases above, since each of those continues, returns
        // or throws.
        throw sttError(localizer, QStringLiteral("stt.error.trailingConversionUnknownStatus"));
    }
}

} // namespace pemroy
