#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/types.h>

struct ps_decoder_s;

namespace pemroy {

class VocabularyDecoderTerms;

// Loaded PocketSphinx decoders for one model. Loading reads the acoustic and language models
// (a few hundred milliseconds and about 90 MB), so a recogniser that is done gives its decoder
// back and the next one starts at once, and prepare() loads one in the background before the
// first is asked for. Keeps at most two idle decoders: every dictation runs two recognisers at
// once (the live one and the pass over the whole recording), and a second decoder loaded anew
// for each dictation cost a reload's CPU while the user speaks and left the freed heap behind
// in the program's size; a third, needed only while dictations overlap, is freed when it comes
// back. Every decoder hears the user's vocabulary: a decoder is given the current terms as it
// loads, and while it is idle when they changed (also while it was in use).
// Any thread.
class PocketSphinxDecoderPool {
public:
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;

    explicit PocketSphinxDecoderPool(QString modelDirectory);
    // Waits for a background load still running.
    ~PocketSphinxDecoderPool();
    PocketSphinxDecoderPool(const PocketSphinxDecoderPool&) = delete;
    PocketSphinxDecoderPool& operator=(const PocketSphinxDecoderPool&) = delete;

    // Whether every file a decoder loads is in the model directory.
    bool hasModel() const;

    // Starts loading a decoder on a low-priority thread of its own unless one is idle or
    // loading already; returns at once. A failed load is forgotten: the next take() loads
    // again and reports the failure.
    void prepare();
    // An idle decoder, the one prepare() is loading, or a newly loaded one. Throws
    // PlatformError when the model cannot be loaded. Slow on a miss: call off the main thread.
    Decoder take();
    // Keeps the decoder for the next take(); the decoder must not be inside an utterance.
    // Returns the heap that the recognition left free to the system.
    void giveBack(Decoder decoder);

    // The terms every decoder should hear from now on (the user's vocabulary). Returns at once:
    // the terms' words are looked up and spelled, and the idle decoders given them, on a
    // thread of its own. A decoder in use gets them after it comes back; a take() meanwhile
    // gets a decoder as it is, except that one finding every idle decoder being given the
    // terms waits for the first (a fraction of a second, sooner than loading another).
    void setVocabulary(QStringList terms);
    // The terms decoders are given (none before the first setVocabulary()).
    std::shared_ptr<const VocabularyDecoderTerms> vocabulary() const;
    // The model's pronunciation dictionary.
    QString dictionaryPath() const;

private:
    static constexpr std::size_t kMostIdleDecoders = 2;

    Decoder load() const;
    void loadInBackground();
    static void trimHeaps();
    // Gives the decoder the current terms unless it holds them. Only where the decoder has no
    // other user (loading, or taken out of the idle ones), so never during a recognition.
    // False when the decoder refused them (it then hears no terms).
    bool applyVocabulary(ps_decoder_s* decoder) const;
    // Under the lock: the vocabulary thread runs unless it does already.
    void startVocabularyThread();
    // The vocabulary thread: makes the newest terms, then gives them to the idle decoders.
    void updateVocabulary();

    const QString modelDirectory_;
    std::mutex mutex_;
    std::condition_variable loaded_;
    std::vector<Decoder> idle_;
    // A background load is running and no take() has claimed its decoder yet.
    bool loading_ = false;
    bool loadClaimed_ = false;
    // The loading thread's kernel id while it runs; 0 otherwise.
    pid_t loaderThreadId_ = 0;
    std::thread loader_;

    // The terms of the latest setVocabulary(), and those still to be made; the vocabulary
    // thread runs while vocabularyRunning_ is set.
    QStringList requestedTerms_;
    std::optional<QStringList> pendingTerms_;
    bool vocabularyRunning_ = false;
    // Idle decoders taken out to be given the terms.
    int decodersGettingVocabulary_ = 0;
    std::thread vocabularyThread_;
    // Guards vocabulary_ alone, so that a load reads it without the pool's lock; taken after
    // mutex_ where both are held.
    mutable std::mutex vocabularyMutex_;
    std::shared_ptr<const VocabularyDecoderTerms> vocabulary_;
};

} // namespace pemroy
