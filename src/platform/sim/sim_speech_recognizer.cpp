/*
 * Simulates one recognition in two halves: SimSpeechRecognition holds the script, the record of
 * calls and the result queue, while SimSpeechRecognizer is the side the program drives. An
 * accepted buffer releases at most one scripted result, finalizing releases the rest and closes
 * the queue, and nextResult() reads from it. Cancelling closes the queue without delivering what
 * is left of the script. The recorded state is guarded by the recognition's mutex, which both
 * halves lock.
 */
#include "platform/sim/sim_speech_recognizer.h"

namespace pemroy {

SimSpeechRecognition::SimSpeechRecognition(SpeechRecognizerConfiguration configuration,
                                           SimSpeechRecognizerScript script)
    : configuration_(std::move(configuration)), script_(std::move(script)) {}

std::optional<QStringList> SimSpeechRecognition::contextualStrings() const {
    const std::lock_guard lock(mutex_);
    return contextualStrings_;
}

std::optional<PcmFormat> SimSpeechRecognition::preparedFormat() const {
    const std::lock_guard lock(mutex_);
    return preparedFormat_;
}

bool SimSpeechRecognition::isStarted() const {
    const std::lock_guard lock(mutex_);
    return started_;
}

QList<PcmBuffer> SimSpeechRecognition::inputs() const {
    const std::lock_guard lock(mutex_);
    return inputs_;
}

bool SimSpeechRecognition::hasInputEnded() const {
    const std::lock_guard lock(mutex_);
    return inputEnded_;
}

bool SimSpeechRecognition::isFinalized() const {
    const std::lock_guard lock(mutex_);
    return finalized_;
}

bool SimSpeechRecognition::isCancelled() const {
    const std::lock_guard lock(mutex_);
    return cancelled_;
}

// Takes no lock on the recognition; the queue alone receives the result.
void SimSpeechRecognition::deliver(const SpeechRecognitionResult& result) {
    results_.push(result);
}

std::optional<SpeechRecognitionResult> SimSpeechRecognition::takeScriptedResult() {
    const std::lock_guard lock(mutex_);
    if (script_.results.isEmpty()) {
        return std::nullopt;
    }
    // Removes the result it returns, so appendInput() and finalizing share one list and none is
    // delivered twice.
    return script_.results.takeFirst();
}

SimSpeechRecognizer::SimSpeechRecognizer(std::shared_ptr<SimSpeechRecognition> recognition)
    : recognition_(std::move(recognition)) {}

QCoro::Task<void> SimSpeechRecognizer::setContextualStrings(QStringList phrases) {
    const std::lock_guard lock(recognition_->mutex_);
    // A scripted error is kept by the coroutine and reaches the caller when the task is awaited;
    // the phrases are then not recorded. Nothing is awaited under the lock, so the coroutine
    // cannot suspend while holding it.
    if (recognition_->script_.contextError) {
        std::rethrow_exception(recognition_->script_.contextError);
    }
    recognition_->contextualStrings_ = std::move(phrases);
    co_return;
}

// The format offered is ignored; the answer is the script's, which may be none.
QCoro::Task<std::optional<PcmFormat>> SimSpeechRecognizer::bestAvailableAudioFormat(PcmFormat) {
    const std::lock_guard lock(recognition_->mutex_);
    co_return recognition_->script_.audioFormat;
}

QCoro::Task<void> SimSpeechRecognizer::prepareToAnalyze(PcmFormat format) {
    const std::lock_guard lock(recognition_->mutex_);
    if (recognition_->script_.prepareError) {
        std::rethrow_exception(recognition_->script_.prepareError);
    }
    // Reached only without a scripted error, so a failed preparation does not change the recorded
    // format.
    recognition_->preparedFormat_ = format;
    co_return;
}

QCoro::Task<void> SimSpeechRecognizer::start() {
    const std::lock_guard lock(recognition_->mutex_);
    if (recognition_->script_.startError) {
        std::rethrow_exception(recognition_->script_.startError);
    }
    recognition_->started_ = true;
    co_return;
}

void SimSpeechRecognizer::appendInput(PcmBuffer buffer) {
    {
        const std::lock_guard lock(recognition_->mutex_);
        // Input after the end or a cancellation is neither recorded nor answered with a result.
        if (recognition_->inputEnded_ || recognition_->cancelled_) {
            return;
        }
        recognition_->inputs_.append(std::move(buffer));
    }
    // Outside the block above, because takeScriptedResult() locks the same mutex. With three
    // scripted results and two buffers, two results arrive during input and the third on
    // finalizing.
    if (std::optional<SpeechRecognitionResult> result = recognition_->takeScriptedResult()) {
        recognition_->deliver(*result);
    }
}

void SimSpeechRecognizer::endInput() {
    const std::lock_guard lock(recognition_->mutex_);
    recognition_->inputEnded_ = true;
}

QCoro::Task<void> SimSpeechRecognizer::finalizeAndFinishThroughEndOfInput() {
    // The remaining results go out before the error and the end of the queue, so a reader gets
    // them first.
    while (std::optional<SpeechRecognitionResult> result = recognition_->takeScriptedResult()) {
        recognition_->deliver(*result);
    }
    std::exception_ptr finalizeError;
    {
        const std::lock_guard lock(recognition_->mutex_);
        recognition_->finalized_ = true;
        if (recognition_->script_.resultsError) {
            recognition_->results_.pushError(recognition_->script_.resultsError);
        }
        // Only copied here and thrown after finish(), so a failing finalization still closes the
        // queue and a reader waiting in nextResult() is released.
        finalizeError = recognition_->script_.finalizeError;
    }
    recognition_->results_.finish();
    if (finalizeError) {
        std::rethrow_exception(finalizeError);
    }
    co_return;
}

QCoro::Task<void> SimSpeechRecognizer::cancelAndFinishNow() {
    {
        const std::lock_guard lock(recognition_->mutex_);
        // Set before the queue is closed, so that appendInput() already turns new buffers away by
        // then.
        recognition_->cancelled_ = true;
    }
    recognition_->results_.finish();
    co_return;
}

QCoro::Task<std::optional<SpeechRecognitionResult>> SimSpeechRecognizer::nextResult() {
    // Hands on the queue's own task without locking: a wait under the mutex would hold up the
    // calls that produce the result.
    return recognition_->results_.next();
}

} // namespace pemroy
