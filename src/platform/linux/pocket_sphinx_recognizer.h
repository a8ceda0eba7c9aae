#pragma once

#include "platform/backend_support/speech_result_queue.h"
#include "platform/interface/speech_recognizer.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"

#include <QFuture>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace pemroy {

// Streaming recognition of 16 kHz mono 16-bit audio on a decoding thread of its own. While
// speech goes on, the growing hypothesis comes as provisional results; when the voice activity
// detector hears the speech end (and at the end of the input) the utterance is closed and comes
// as a final result: one run per word with its time and posterior probability, and the n-best
// list as alternatives. Words carry no spaces in the decoder, so the runs put one between
// words, and every result after the first final one starts with a space of its own, so that
// joined final results read as text.
//
// The decoder comes from the pool with the user's vocabulary. Contextual strings are added to
// it for this recogniser alone when it is prepared (their words are spelled and the decoder
// reads its dictionary again, under a second); the pool gives the decoder back its vocabulary
// after the recognition.
//
// A decoder that starts from a cepstral mean learned from earlier speech and hears no word in
// audio its voice activity detector took for speech recognises that audio again from the
// model's own mean (the learned one may not suit this microphone); its results are the
// recognition's.
class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    // Leases its decoder from the pool at once, so that a decoder the pool has to load for it
    // loads while the recording starts.
    PocketSphinxRecognizer(PocketSphinxDecoderPool& pool,
                           SpeechRecognizerConfiguration configuration);
    ~PocketSphinxRecognizer() override;

    // The one format decoded.
    static PcmFormat decoderFormat();
    // Gives a decoder of the pool the pool's vocabulary and the phrases; nothing (false) when
    // the vocabulary holds every phrase. On the thread that holds the decoder; throws
    // PlatformError when the decoder refuses them.
    static bool addContextualStrings(const PocketSphinxDecoderPool& pool, ps_decoder_s* decoder,
                                     const QStringList& phrases);

    QCoro::Task<void> setContextualStrings(QStringList phrases) override;
    QCoro::Task<std::optional<PcmFormat>> bestAvailableAudioFormat(PcmFormat considering) override;
    QCoro::Task<void> prepareToAnalyze(PcmFormat format) override;
    QString preparationWaitedFor() const override { return preparationWaitedFor_; }
    QCoro::Task<void> start() override;
    void appendInput(PcmBuffer buffer) override;
    void endInput() override;
    QCoro::Task<void> finalizeAndFinishThroughEndOfInput() override;
    QCoro::Task<void> cancelAndFinishNow() override;
    QCoro::Task<std::optional<SpeechRecognitionResult>> nextResult() override;

private:
    // What the decoding thread shares with the recogniser.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<PcmBuffer> input;
        bool inputEnded = false;
        bool cancelled = false;
        std::exception_ptr failure;
        SpeechResultQueue results;
    };
    class Decoding;

    // The decoding thread drops the input left and ends without a final result.
    void cancelDecoding();
    void stopThread();

    const std::shared_ptr<const PocketSphinxDecoderPool> pool_;
    const SpeechRecognizerConfiguration configuration_;
    const std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> lease_;
    QStringList contextualStrings_;
    bool prepared_ = false;
    QString preparationWaitedFor_;
    std::thread thread_;
    QFuture<void> done_;
};

} // namespace pemroy
