#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/types.h>

struct ps_decoder_s;
struct cmd_ln_s;

namespace pemroy {

class CepstralMeanStore;
class DecoderDictionary;
class VocabularyDecoderTerms;

// Loaded PocketSphinx decoders for one model. Loading reads the acoustic and language models
// (a second or more, and about 85 MB each), so a dictation must find its decoders loaded:
// every dictation runs two recognisers at once (the live one and the pass over the whole
// recording), and prepare() loads both in the background before the first press. Two decoders
// cannot share one language model in this PocketSphinx, so the second one is given back to the
// system once no recogniser has used the pool for a while (spareRelease); the next dictation
// then starts its live recognition on the one kept and loads the other at the press, while the
// user speaks: the pass over the whole recording decodes several times faster than speech and
// catches up. Decoders beyond a dictation's two, needed only while dictations overlap, are
// freed as they come back; a decoder freed for any other reason is loaded again in the
// background. Decoders loaded after a recognition start from the cepstral mean it reached.
// Every decoder hears the user's vocabulary: a decoder is given the current terms as it loads,
// and while it is idle when they have changed (also while it was leased). Make pools with
// make(); any thread.
class PocketSphinxDecoderPool : public std::enable_shared_from_this<PocketSphinxDecoderPool> {
public:
    struct DecoderDeleter {
        void operator()(ps_decoder_s* decoder) const;
    };
    using Decoder = std::unique_ptr<ps_decoder_s, DecoderDeleter>;
    // Configures a decoder the pool has just loaded, on the loading thread, before any
    // recogniser is given it. May throw: the load then fails with that error.
    using DecoderSetup = std::function<void(ps_decoder_s&)>;
    class Lease;

    // The decoders one dictation uses at once.
    static constexpr std::size_t kDictationDecoders = 2;
    // How long the pool keeps a dictation's decoders after the last recogniser gave its back.
    static constexpr std::chrono::milliseconds kSpareRelease_ms{300'000};

    static std::shared_ptr<PocketSphinxDecoderPool>
    make(QString modelDirectory, std::chrono::milliseconds spareRelease = kSpareRelease_ms);
    // Stops, as stop() does.
    ~PocketSphinxDecoderPool();
    PocketSphinxDecoderPool(const PocketSphinxDecoderPool&) = delete;
    PocketSphinxDecoderPool& operator=(const PocketSphinxDecoderPool&) = delete;

    // Stops for good, without waiting for a decoder's load or for the vocabulary thread
    // (neither can be cut short in the library, and each takes seconds on a loaded machine):
    // their threads hold the pool, stop at their next step and free the decoder they hold.
    // Waits only for what ends within a moment (a decoder passing through the setup, the
    // cepstral mean being written). Nothing loads from then on, and a lease waiting for a load
    // fails at once. The owner calls it as it goes, so that quitting the program waits for
    // none of the start-up's loads.
    void stop();

    // The language the model's decoders recognise.
    static QString modelLocale();

    // Whether every file a decoder loads is in the model directory.
    bool hasModel() const;

    // Passes every decoder loaded from now on through `setup`; the decoders loaded already are
    // left as they are.
    void setDecoderSetup(DecoderSetup setup);

    // Starts loading the decoders a dictation needs that are neither idle nor loading, one
    // after the other on threads of their own: the first, which the next press records with,
    // at the ordinary priority, the others at a low one; returns at once. A failed load is
    // forgotten: the lease that needs the decoder loads again and reports the failure.
    void prepare();
    // A decoder promised to one recogniser: an idle one at once (the oldest lease first), else
    // one whose load the lease starts now, or that prepare() is loading. Never waits.
    std::shared_ptr<Lease> lease();

    // Keeps the cepstral mean that recognitions of speech reach in this file (see
    // CepstralMeanStore), and has the decoders loaded from now on start from the one it holds.
    // Without it the mean is kept in memory only.
    void keepCepstralMeanIn(const QString& path);
    // The cepstral mean decoders loaded now start from; none before a recognition has heard
    // anything (they start from the model's).
    std::optional<std::vector<float>> cepstralMean() const;
    // The mean a decoder fresh from its load starts from, as the model's feature parameters
    // set it; none when they cannot be read.
    const std::optional<std::vector<float>>& modelCepstralMean() const { return modelMean_; }

    // The terms every decoder should hear from now on (the user's vocabulary). Returns at once:
    // the terms' words are looked up and spelled, and the idle decoders given them, on a thread
    // of its own; a decoder loaded from now on gets them as it loads, a leased one once it
    // comes back. A lease meanwhile gets an idle decoder as it is, or, when every idle one is
    // being given the terms, the first that is done (a fraction of a second, sooner than a
    // load).
    void setVocabulary(QStringList terms);
    // The terms decoders are given (none before the first setVocabulary()).
    std::shared_ptr<const VocabularyDecoderTerms> vocabulary() const;
    // The model's pronunciation dictionary.
    QString dictionaryPath() const;
    // The dictionary the decoders load: the model's, cut to the words its language model
    // scores. Made by the first load, which reads the language model's words for it; the
    // model's own while that fails. Slow until then: call off the main thread.
    QString decoderDictionaryPath() const;

    // Decoders loaded now: idle, leased or waiting for a lease.
    std::size_t loadedDecoders() const;
    // Decoders idle now.
    std::size_t idleDecoders() const;

private:
    // Where a decoder handed to a waiting lease came from.
    enum class Source { load, vocabulary, givenBack };

    struct Loader {
        std::thread thread;
        // When the load began: before the lease it serves, or for it.
        std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
        // The loading thread's kernel id once it runs.
        pid_t threadId = 0;
        bool background = false;
        // Passing the decoder through the setup: a moment, which the pool's stop waits for.
        // The stop waits for nothing else of a load (the dictionary's cut, the library's load,
        // the vocabulary given to the decoder): nothing can cut them short, and each takes a
        // second or more on a loaded machine.
        bool settingUp = false;
        bool done = false;
    };

    PocketSphinxDecoderPool(QString modelDirectory, std::chrono::milliseconds spareRelease);

    Decoder load(Loader& loader);
    // The library's load of a decoder with `config`; throws PlatformError once the pool stops,
    // before or during the load.
    Decoder initialise(cmd_ln_s* config);
    // Throws PlatformError once the pool stops.
    void throwIfStopped() const;
    // Passes the decoder through `setup` unless the pool has stopped (then throws
    // PlatformError); the pool's stop waits for it.
    void setUp(Loader& loader, ps_decoder_s& decoder, const DecoderSetup& setup);
    // What a lease learns once the pool has stopped.
    static std::exception_ptr stoppedError();
    // With the mutex held: starts the loads that the waiting leases and the dictation's
    // decoders lack; `background` marks the ones only the dictation wants.
    void startLoadsLocked();
    void startLoadLocked(bool background);
    void runLoad(Loader& loader);
    // With the mutex held: a decoder for the oldest waiting lease, else for the idle ones when
    // fewer than `wanted_` are idle; what is left comes back for the caller to free. `loaded`
    // is the load that made it, if it was one.
    Decoder placeLocked(Decoder decoder, Source source, const Loader* loaded = nullptr);
    // With the mutex held: the loaders that waiting leases depend on run at normal priority.
    void raiseLoadersLocked();
    std::vector<std::thread> finishedLoadersLocked();
    // The keeper's thread: frees the decoders given back for good (and has fresh ones loaded
    // in their place), writes the cepstral mean kept, and gives the spare decoder back to the
    // system once the pool has been idle spareRelease_.
    void keepSpare();
    // With the mutex held (released meanwhile): frees the retired decoders, trims the heap,
    // writes the cepstral mean, and loads what a dictation lacks.
    void retire(std::unique_lock<std::mutex>& lock);
    bool hasSpareLocked() const;
    void giveBack(Decoder decoder, bool reusable);
    static void trimHeaps();
    std::shared_ptr<CepstralMeanStore> cepstralMeans() const;
    // Keeps the decoder's mean unless it is the one it was leased with.
    void keepCepstralMean(ps_decoder_s& decoder, const std::vector<float>& leasedWith) const;
    // With the mutex held: the vocabulary thread runs unless it does already.
    void startVocabularyThreadLocked();
    // The vocabulary thread: makes the newest terms, then gives them to the idle decoders.
    void updateVocabulary();

    const QString modelDirectory_;
    const std::chrono::milliseconds spareRelease_;
    // The cepstral mean the model's decoders start from; the means kept must be near it.
    const std::optional<std::vector<float>> modelMean_;
    mutable std::mutex mutex_;
    // Any change of the state below.
    std::condition_variable changed_;
    DecoderSetup setup_;
    std::vector<Decoder> idle_;
    // Leases without a decoder yet, oldest first.
    std::deque<Lease*> waiting_;
    // Leases holding a decoder.
    std::size_t leased_ = 0;
    std::size_t loading_ = 0;
    // Decoders kept loaded: none before prepare(), a dictation's while it is used, one once
    // the spare has been given back.
    std::size_t wanted_ = 0;
    std::chrono::steady_clock::time_point lastUse_;
    std::list<Loader> loaders_;
    // Decoders given back for good, for the keeper to free.
    std::vector<Decoder> retired_;
    bool stopping_ = false;
    std::thread keeper_;

    // Guards dictionary_: held while the first load makes it, which the others wait for.
    mutable std::mutex dictionaryMutex_;
    mutable std::unique_ptr<DecoderDictionary> dictionary_;

    // The terms of the latest setVocabulary(), and those still to be made.
    QStringList requestedTerms_;
    std::optional<QStringList> pendingTerms_;
    std::shared_ptr<const VocabularyDecoderTerms> vocabulary_;
    bool vocabularyRunning_ = false;
    // Idle decoders taken out to be given the terms: each comes back as a load does.
    std::size_t updating_ = 0;
    std::thread vocabularyThread_;
    // Where the cepstral mean of the latest recognition is kept.
    std::shared_ptr<CepstralMeanStore> cepstralMeans_;
};

// One recogniser's decoder: waited for with decoder(), given back with end() or when the lease
// ends. Any thread; one at a time.
class PocketSphinxDecoderPool::Lease {
public:
    // Gives back the decoder (it must be outside an utterance), or withdraws the request.
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // The decoder, once its load has ended; the lease keeps it. Throws PlatformError when the
    // model cannot be loaded (again on every call). Slow while the decoder loads: call off the
    // main thread.
    ps_decoder_s& decoder();
    // Ends the lease now: a reusable decoder (outside any utterance) goes back to the pool,
    // any other is freed. A reusable decoder in which speech was recognised (heardSpeech)
    // leaves the cepstral mean it reached to the decoders loaded from now on; one that heard
    // none (a muted microphone, silence, noise) leaves the mean kept as it is.
    void end(bool reusable, bool heardSpeech = false);
    // Ends the lease of a decoder that heard cleanly but outgrew its use: one that has decoded
    // a long utterance keeps the tables it needed for it, tens of megabytes. It is freed, its
    // cepstral mean kept as end() keeps it, and a fresh one loaded in its place in the
    // background.
    void endOutgrown(bool heardSpeech);
    // What the lease waited for, in words for the log ("the decoder's load, begun with the
    // recording"); empty when it found an idle decoder. Known once decoder() has returned.
    QString waitedFor() const;

private:
    friend class PocketSphinxDecoderPool;
    explicit Lease(std::shared_ptr<PocketSphinxDecoderPool> pool);

    void release(bool reusable, bool keepsMean);

    const std::shared_ptr<PocketSphinxDecoderPool> pool_;
    const std::chrono::steady_clock::time_point made_ = std::chrono::steady_clock::now();
    // Guarded by the pool's mutex.
    Decoder decoder_;
    // Set when a decoder that was not idle at the lease is handed to it.
    std::optional<Source> servedBy_;
    bool servedByEarlierLoad_ = false;
    std::exception_ptr failure_;
    bool ended_ = false;
    // The decoder's cepstral mean when decoder() first handed it out.
    std::optional<std::vector<float>> leasedWithMean_;
};

} // namespace pemroy
