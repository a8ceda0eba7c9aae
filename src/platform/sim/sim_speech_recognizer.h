#pragma once

#include "platform/backend_support/speech_result_queue.h"
#include "platform/interface/speech_recognizer.h"

#include <exception>
#include <memory>
#include <mutex>

namespace pemroy {

// What a simulated recogniser does, set by a test before the recogniser is made.
struct SimSpeechRecognizerScript {
    // The format bestAvailableAudioFormat() names; none: the audio cannot be taken.
    std::optional<PcmFormat> audioFormat = PcmFormat{PcmSampleFormat::int16, 16000, 1};
    // Delivered one after each input buffer, in order; those left over when the input ends are
    // delivered by finalizeAndFinishThroughEndOfInput().
    QList<SpeechRecognitionResult> results{};
    // Each non-null error is thrown by its operation.
    std::exception_ptr contextError{};
    std::exception_ptr prepareError{};
    std::exception_ptr startError{};
    std::exception_ptr finalizeError{};
    // The results end with this error instead of ending normally.
    std::exception_ptr resultsError{};
};

// The record of one simulated recogniser, kept by the engine after the recogniser is gone so
// that a test can see what it was given, and can deliver results of its own at any time.
class SimSpeechRecognition {
public:
    SimSpeechRecognition(SpeechRecognizerConfiguration configuration,
                         SimSpeechRecognizerScript script);

    const SpeechRecognizerConfiguration& configuration() const { return configuration_; }
    std::optional<QStringList> contextualStrings() const;
    std::optional<PcmFormat> preparedFormat() const;
    bool isStarted() const;
    QList<PcmBuffer> inputs() const;
    bool hasInputEnded() const;
    bool isFinalized() const;
    bool isCancelled() const;

    // Delivers a result now.
    void deliver(const SpeechRecognitionResult& result);

private:
    friend class SimSpeechRecognizer;

    std::optional<SpeechRecognitionResult> takeScriptedResult();

    const SpeechRecognizerConfiguration configuration_;
    mutable std::mutex mutex_;
    SimSpeechRecognizerScript script_;
    std::optional<QStringList> contextualStrings_;
    std::optional<PcmFormat> preparedFormat_;
    bool started_ = false;
    QList<PcmBuffer> inputs_;
    bool inputEnded_ = false;
    bool finalized_ = false;
    bool cancelled_ = false;
    SpeechResultQueue results_;
};

// A recogniser that follows its script instead of listening.
class SimSpeechRecognizer : public SpeechRecognizer {
public:
    explicit SimSpeechRecognizer(std::shared_ptr<SimSpeechRecognition> recognition);

    QCoro::Task<void> setContextualStrings(QStringList phrases) override;
    QCoro::Task<std::optional<PcmFormat>> bestAvailableAudioFormat(PcmFormat considering) override;
    QCoro::Task<void> prepareToAnalyze(PcmFormat format) override;
    QCoro::Task<void> start() override;
    void appendInput(PcmBuffer buffer) override;
    void endInput() override;
    QCoro::Task<void> finalizeAndFinishThroughEndOfInput() override;
    QCoro::Task<void> cancelAndFinishNow() override;
    QCoro::Task<std::optional<SpeechRecognitionResult>> nextResult() override;

private:
    std::shared_ptr<SimSpeechRecognition> recognition_;
};

} // namespace pemroy
