#include "platform/linux/pocket_sphinx_decoder_pool.h"

#include "platform/linux/cepstral_mean_store.h"
#include "platform/linux/decoder_dictionary.h"
#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/feat.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pemroy {
namespace {

// The model's parts, as the package lays them out in its folder.
const QString kAcousticModel = QStringLiteral("en-us");
const QString kLanguageModel = QStringLiteral("en-us.lm.bin");
const QString kDictionary = QStringLiteral("cmudict-en-us.dict");

// A load nobody waits for gives way to everything the user is waiting for.
constexpr int kBackgroundLoadNiceness = 10;
// What stays loaded once the pool has been idle: the live recognition's decoder, so that the
// next press is heard at once.
constexpr std::size_t kDecodersKeptIdle = 1;

Logger poolLogger() {
    return Logger(QStringLiteral("PocketSphinxDecoderPool"));
}

// Gives the decoder the terms unless it holds them; false when it refused them (it then hears
// no terms until it is given some again).
bool applyVocabulary(const VocabularyDecoderTerms& terms, ps_decoder_s* decoder,
                     const QString& dictionaryPath) {
    try {
        terms.applyTo(decoder, dictionaryPath);
        return true;
    } catch (const PlatformError& error) {
        poolLogger().error(QStringLiteral("The vocabulary could not be given to a decoder: "
                                          "%{public}s"),
                           error.message());
        return false;
    }
}

// A quarter of a second at the recogniser's hundred frames a second.
constexpr int kWarmUpFrames = 25;

// A decoder's first utterance builds its search and touches the memory the load only reserved,
// which would otherwise slow the first dictation it serves. The warm-up goes in as cepstra, past
// the front end, so that its noise estimate stays as loaded, and the cepstral mean is put back:
// what the decoder hears first is heard as by a decoder fresh from its load.
void warmUp(ps_decoder_s* decoder) {
    feat_t* const feat = ps_get_feat(decoder);
    cmn_t* const cmn = feat->cmn_struct;
    // A model without cepstral mean normalisation has no mean to put back; it goes unwarmed
    // rather than heard differently.
    if (cmn == nullptr) {
        return;
    }
    const auto length = static_cast<std::size_t>(cmn->veclen);
    const std::vector<mfcc_t> mean(cmn->cmn_mean, cmn->cmn_mean + length);
    const std::vector<mfcc_t> sum(cmn->sum, cmn->sum + length);
    const int32 counted = cmn->nframe;
    std::vector<mfcc_t> frame(static_cast<std::size_t>(feat_cepsize(feat)));
    std::copy_n(mean.begin(), std::min(length, frame.size()), frame.begin());
    std::vector<mfcc_t*> frames(kWarmUpFrames, frame.data());
    if (ps_start_utt(decoder) >= 0) {
        ps_process_cep(decoder, frames.data(), kWarmUpFrames, FALSE, FALSE);
        ps_end_utt(decoder);
    }
    std::copy(mean.begin(), mean.end(), cmn->cmn_mean);
    std::copy(sum.begin(), sum.end(), cmn->sum);
    cmn->nframe = counted;
}

} // namespace

void PocketSphinxDecoderPool::DecoderDeleter::operator()(ps_decoder_s* decoder) const {
    ps_free(decoder);
}

std::shared_ptr<PocketSphinxDecoderPool>
PocketSphinxDecoderPool::make(QString modelDirectory, std::chrono::milliseconds spareRelease) {
    return std::shared_ptr<PocketSphinxDecoderPool>(
        new PocketSphinxDecoderPool(std::move(modelDirectory), spareRelease));
}

PocketSphinxDecoderPool::PocketSphinxDecoderPool(QString modelDirectory,
                                                 std::chrono::milliseconds spareRelease)
    : modelDirectory_(std::move(modelDirectory)), spareRelease_(spareRelease),
      modelMean_(CepstralMeanStore::modelMeanIn(QDir(modelDirectory_).filePath(kAcousticModel))),
      lastUse_(std::chrono::steady_clock::now()),
      vocabulary_(std::make_shared<const VocabularyDecoderTerms>(
          QStringList(), QHash<QString, QByteArray>(), VocabularyDecoderTerms::Pronounce())),
      cepstralMeans_(std::make_shared<CepstralMeanStore>(modelMean_)) {
    // Started last: the keeper reads members declared after it.
    keeper_ = std::thread([this] { keepSpare(); });
}

PocketSphinxDecoderPool::~PocketSphinxDecoderPool() {
    stop();
    // Every loading thread holds the pool: each has ended, or is ending, but for the one that
    // let go of the pool last, which may be this one.
    std::list<Loader> loaders;
    {
        const std::lock_guard lock(mutex_);
        loaders.swap(loaders_);
    }
    for (Loader& loader : loaders) {
        if (loader.thread.get_id() == std::this_thread::get_id()) {
            loader.thread.detach();
        } else {
            loader.thread.join();
        }
    }
}

void PocketSphinxDecoderPool::stop() {
    std::thread keeper;
    std::thread vocabularyThread;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        // Nothing will load for them.
        for (Lease* const lease : waiting_) {
            lease->failure_ = stoppedError();
        }
        waiting_.clear();
        changed_.notify_all();
        changed_.wait(lock, [this] {
            return std::all_of(loaders_.begin(), loaders_.end(), [](const Loader& loader) {
                return loader.done || !loader.settingUp;
            });
        });
        keeper.swap(keeper_);
        vocabularyThread.swap(vocabularyThread_);
    }
    // Writes the cepstral mean kept, a moment.
    if (keeper.joinable()) {
        keeper.join();
    }
    // Not waited for: reading the dictionary or giving a decoder the terms takes a second or
    // more on a loaded machine. The thread holds the pool, looks at the stop between its steps
    // and frees the decoder it holds, if any.
    if (vocabularyThread.joinable()) {
        vocabularyThread.detach();
    }
}

QString PocketSphinxDecoderPool::modelLocale() {
    return QStringLiteral("en-US");
}

bool PocketSphinxDecoderPool::hasModel() const {
    const QDir dir(modelDirectory_);
    return QFileInfo(dir.filePath(kAcousticModel + QStringLiteral("/mdef"))).isFile() &&
           QFileInfo(dir.filePath(kLanguageModel)).isFile() &&
           QFileInfo(dir.filePath(kDictionary)).isFile();
}

void PocketSphinxDecoderPool::setDecoderSetup(DecoderSetup setup) {
    const std::lock_guard lock(mutex_);
    setup_ = std::move(setup);
}

std::size_t PocketSphinxDecoderPool::loadedDecoders() const {
    const std::lock_guard lock(mutex_);
    return idle_.size() + updating_ + leased_;
}

std::size_t PocketSphinxDecoderPool::idleDecoders() const {
    const std::lock_guard lock(mutex_);
    return idle_.size() + updating_;
}

void PocketSphinxDecoderPool::prepare() {
    std::vector<std::thread> finished;
    {
        const std::lock_guard lock(mutex_);
        wanted_ = kDictationDecoders;
        lastUse_ = std::chrono::steady_clock::now();
        finished = finishedLoadersLocked();
        startLoadsLocked();
    }
    changed_.notify_all();
    for (std::thread& thread : finished) {
        thread.join();
    }
}

std::shared_ptr<PocketSphinxDecoderPool::Lease> PocketSphinxDecoderPool::lease() {
    const std::shared_ptr<Lease> lease(new Lease(shared_from_this()));
    std::vector<std::thread> finished;
    {
        const std::lock_guard lock(mutex_);
        // Someone dictates: what a dictation needs is kept loaded again.
        wanted_ = kDictationDecoders;
        lastUse_ = std::chrono::steady_clock::now();
        if (stopping_) {
            lease->failure_ = stoppedError();
        } else if (waiting_.empty() && !idle_.empty()) {
            lease->decoder_ = std::move(idle_.back());
            idle_.pop_back();
            ++leased_;
        } else {
            waiting_.push_back(lease.get());
        }
        finished = finishedLoadersLocked();
        startLoadsLocked();
    }
    changed_.notify_all();
    for (std::thread& thread : finished) {
        thread.join();
    }
    return lease;
}

void PocketSphinxDecoderPool::startLoadsLocked() {
    if (stopping_) {
        return;
    }
    // A lease waits for no load but its own: it starts one unless one is on its way for it.
    // A decoder being given the terms comes back within a second, sooner than any load.
    while (waiting_.size() > idle_.size() + loading_ + updating_) {
        startLoadLocked(false);
    }
    // One after the other: two loads at once share the machine and the heap, and the next
    // press would wait for both instead of one. The first decoder is the one that press
    // records with, so it loads at the ordinary priority; the rest in the background, each
    // started as the one before ends.
    if (loading_ == 0 && idle_.size() + updating_ + leased_ + waiting_.size() < wanted_) {
        startLoadLocked(idle_.size() + updating_ + leased_ > 0);
    }
    if (!waiting_.empty()) {
        raiseLoadersLocked();
    }
}

void PocketSphinxDecoderPool::startLoadLocked(bool background) {
    ++loading_;
    Loader& loader = loaders_.emplace_back();
    loader.background = background;
    // The thread holds the pool: a pool that stops lets a load run on, and the load frees
    // what it made.
    loader.thread = std::thread([self = shared_from_this(), &loader] { self->runLoad(loader); });
}

void PocketSphinxDecoderPool::runLoad(Loader& loader) {
    {
        // Under the lock, so that a lease raising the priority sees either the lowered one or
        // none at all.
        const std::lock_guard lock(mutex_);
        loader.threadId = gettid();
        if (loader.background && waiting_.empty()) {
            setpriority(PRIO_PROCESS, loader.threadId, kBackgroundLoadNiceness);
        }
    }
    Decoder decoder;
    std::exception_ptr failure;
    try {
        decoder = load(loader);
    } catch (...) {
        failure = std::current_exception();
    }
    Decoder surplus;
    {
        const std::lock_guard lock(mutex_);
        --loading_;
        if (decoder) {
            surplus = placeLocked(std::move(decoder), Source::load, &loader);
            startLoadsLocked();
        } else if (!waiting_.empty() && waiting_.size() > loading_ + updating_) {
            // The oldest lease no other load can serve has its failure to report.
            Lease* const failed = waiting_.front();
            waiting_.pop_front();
            failed->failure_ = failure;
        }
        // Last: the thread may be joined from here on, and takes the lock no more.
        loader.done = true;
    }
    changed_.notify_all();
    if (surplus) {
        surplus.reset();
        trimHeaps();
    }
}

PocketSphinxDecoderPool::Decoder
PocketSphinxDecoderPool::placeLocked(Decoder decoder, Source source, const Loader* loaded) {
    if (!waiting_.empty()) {
        Lease* const served = waiting_.front();
        waiting_.pop_front();
        served->decoder_ = std::move(decoder);
        served->servedBy_ = source;
        served->servedByEarlierLoad_ = loaded != nullptr && loaded->began < served->made_;
        ++leased_;
        return nullptr;
    }
    if (idle_.size() + updating_ + leased_ < wanted_ && !stopping_) {
        if (!vocabulary_->isAppliedTo(decoder.get())) {
            // Given the terms on the vocabulary thread, not by the recognition that brought it
            // back (or the load that made it while the terms changed).
            startVocabularyThreadLocked();
        }
        idle_.push_back(std::move(decoder));
        // Idle from now on.
        lastUse_ = std::chrono::steady_clock::now();
        return nullptr;
    }
    return decoder;
}

void PocketSphinxDecoderPool::raiseLoadersLocked() {
    for (Loader& loader : loaders_) {
        if (loader.background && !loader.done && loader.threadId != 0) {
            // Back to the ordinary priority where the system lets us (raising a priority may
            // need a privilege; the load then finishes as it is).
            setpriority(PRIO_PROCESS, loader.threadId, 0);
            loader.background = false;
        }
    }
}

std::vector<std::thread> PocketSphinxDecoderPool::finishedLoadersLocked() {
    std::vector<std::thread> finished;
    for (auto loader = loaders_.begin(); loader != loaders_.end();) {
        if (loader->done) {
            finished.push_back(std::move(loader->thread));
            loader = loaders_.erase(loader);
        } else {
            ++loader;
        }
    }
    return finished;
}

PocketSphinxDecoderPool::Decoder PocketSphinxDecoderPool::load(Loader& loader) {
    DecoderSetup setup;
    {
        const std::lock_guard lock(mutex_);
        setup = setup_;
    }
    // The library logs every loading step to stderr otherwise.
    err_set_logfp(nullptr);
    const QDir dir(modelDirectory_);
    const QByteArray hmm = QFile::encodeName(dir.filePath(kAcousticModel));
    const QByteArray lm = QFile::encodeName(dir.filePath(kLanguageModel));
    const QString dictionary = decoderDictionaryPath();
    const QByteArray dict = QFile::encodeName(dictionary);
    // The library's own beams: narrower ones lose words on longer speech.
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm",
                                   lm.constData(), "-dict", dict.constData(), nullptr);
    if (config == nullptr) {
        throw PlatformError(QStringLiteral("PocketSphinx refused its configuration"));
    }
    Decoder decoder;
    try {
        decoder = initialise(config);
    } catch (...) {
        cmd_ln_free_r(config);
        throw;
    }
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder) {
        throw PlatformError(QStringLiteral("PocketSphinx could not load the speech model in %1")
                                .arg(modelDirectory_));
    }
    // Looked up once the model has loaded: terms set at start-up are made during the load.
    // A decoder that refuses them still recognises. The pool's stop does not wait for it.
    applyVocabulary(*vocabulary(), decoder.get(), dictionary);
    if (setup) {
        setUp(loader, *decoder, setup);
    }
    throwIfStopped();
    if (const std::optional<CepstralMeanStore::Mean> mean = cepstralMeans()->mean()) {
        // The model's own mean is far from the user's microphone (a mean given as -cmninit
        // is overridden by the model's feature parameters in this PocketSphinx).
        CepstralMeanStore::startFrom(*decoder, *mean);
    }
    warmUp(decoder.get());
    return decoder;
}

PocketSphinxDecoderPool::Decoder PocketSphinxDecoderPool::initialise(cmd_ln_s* config) {
    throwIfStopped();
    Decoder decoder(ps_init(config));
    // The program may be ending: nothing more than freeing what the library made.
    throwIfStopped();
    return decoder;
}

void PocketSphinxDecoderPool::throwIfStopped() const {
    const std::lock_guard lock(mutex_);
    if (stopping_) {
        std::rethrow_exception(stoppedError());
    }
}

void PocketSphinxDecoderPool::setUp(Loader& loader, ps_decoder_s& decoder,
                                    const DecoderSetup& setup) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            std::rethrow_exception(stoppedError());
        }
        loader.settingUp = true;
    }
    const auto setUpEnded = [this, &loader] {
        {
            const std::lock_guard lock(mutex_);
            loader.settingUp = false;
        }
        changed_.notify_all();
    };
    try {
        setup(decoder);
    } catch (...) {
        setUpEnded();
        throw;
    }
    setUpEnded();
}

std::exception_ptr PocketSphinxDecoderPool::stoppedError() {
    return std::make_exception_ptr(PlatformError(QStringLiteral("The recogniser has stopped")));
}

void PocketSphinxDecoderPool::keepSpare() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!retired_.empty() || cepstralMeans_->hasUnsaved()) {
            retire(lock);
            continue;
        }
        if (!hasSpareLocked()) {
            changed_.wait(lock);
            continue;
        }
        const std::chrono::steady_clock::time_point due = lastUse_ + spareRelease_;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        wanted_ = kDecodersKeptIdle;
        std::vector<Decoder> spare;
        while (idle_.size() > kDecodersKeptIdle) {
            spare.push_back(std::move(idle_.back()));
            idle_.pop_back();
        }
        lock.unlock();
        spare.clear();
        trimHeaps();
        lock.lock();
    }
    retire(lock);
}

void PocketSphinxDecoderPool::retire(std::unique_lock<std::mutex>& lock) {
    std::vector<Decoder> retired = std::exchange(retired_, {});
    const std::shared_ptr<CepstralMeanStore> means = cepstralMeans_;
    lock.unlock();
    const bool freed = !retired.empty();
    if (freed) {
        retired.clear();
        trimHeaps();
    }
    means->save();
    lock.lock();
    if (freed) {
        // After the free, so that the old and the new are never both in memory.
        startLoadsLocked();
    }
}

bool PocketSphinxDecoderPool::hasSpareLocked() const {
    return idle_.size() > kDecodersKeptIdle && leased_ == 0 && waiting_.empty() && loading_ == 0 &&
           updating_ == 0;
}

void PocketSphinxDecoderPool::giveBack(Decoder decoder, bool reusable) {
    {
        const std::lock_guard lock(mutex_);
        --leased_;
        lastUse_ = std::chrono::steady_clock::now();
        Decoder surplus =
            reusable ? placeLocked(std::move(decoder), Source::givenBack) : std::move(decoder);
        if (surplus) {
            // A decoder is tens of megabytes in many small blocks: freed on the keeper's
            // thread, so that the recognition giving it back ends at once.
            retired_.push_back(std::move(surplus));
        }
    }
    changed_.notify_all();
}

QString PocketSphinxDecoderPool::dictionaryPath() const {
    return QDir(modelDirectory_).filePath(kDictionary);
}

QString PocketSphinxDecoderPool::decoderDictionaryPath() const {
    const std::lock_guard lock(dictionaryMutex_);
    if (!dictionary_) {
        try {
            dictionary_ = DecoderDictionary::make(dictionaryPath(),
                                                  QDir(modelDirectory_).filePath(kLanguageModel));
        } catch (const PlatformError& error) {
            // The whole dictionary recognises the same, in more memory. Tried again by the next
            // load: the model may be installed by then.
            poolLogger().error(QStringLiteral("The recogniser's dictionary could not be cut to "
                                              "its language model: %{public}s"),
                               error.message());
        }
    }
    return dictionary_ ? dictionary_->path() : dictionaryPath();
}

void PocketSphinxDecoderPool::keepCepstralMeanIn(const QString& path) {
    auto store = std::make_shared<CepstralMeanStore>(modelMean_, path);
    const std::lock_guard lock(mutex_);
    cepstralMeans_ = std::move(store);
}

std::optional<std::vector<float>> PocketSphinxDecoderPool::cepstralMean() const {
    return cepstralMeans()->mean();
}

std::shared_ptr<CepstralMeanStore> PocketSphinxDecoderPool::cepstralMeans() const {
    const std::lock_guard lock(mutex_);
    return cepstralMeans_;
}

void PocketSphinxDecoderPool::keepCepstralMean(ps_decoder_s& decoder,
                                               const std::vector<float>& leasedWith) const {
    const std::optional<CepstralMeanStore::Mean> mean = CepstralMeanStore::meanOf(decoder);
    // Unchanged: the decoder heard nothing, and the mean it has may be older than the one kept.
    if (mean && *mean != leasedWith) {
        cepstralMeans()->keep(*mean);
    }
}

std::shared_ptr<const VocabularyDecoderTerms> PocketSphinxDecoderPool::vocabulary() const {
    const std::lock_guard lock(mutex_);
    return vocabulary_;
}

void PocketSphinxDecoderPool::setVocabulary(QStringList terms) {
    const std::lock_guard lock(mutex_);
    if (terms == requestedTerms_) {
        // Every edit of the stored vocabulary comes here; most leave the terms as they are.
        return;
    }
    requestedTerms_ = terms;
    pendingTerms_ = std::move(terms);
    startVocabularyThreadLocked();
}

void PocketSphinxDecoderPool::startVocabularyThreadLocked() {
    if (vocabularyRunning_ || stopping_) {
        // The running thread makes the newest terms and looks at every idle decoder before it
        // ends.
        return;
    }
    if (vocabularyThread_.joinable()) {
        // It has ended: it cleared vocabularyRunning_ as its last step under the lock.
        vocabularyThread_.join();
    }
    vocabularyRunning_ = true;
    vocabularyThread_ = std::thread([self = shared_from_this()] { self->updateVocabulary(); });
}

void PocketSphinxDecoderPool::updateVocabulary() {
    std::unique_lock lock(mutex_);
    // Decoders that refused the current terms: tried again when the terms change.
    std::set<ps_decoder_s*> refused;
    while (!stopping_) {
        if (pendingTerms_) {
            const QStringList terms = *std::exchange(pendingTerms_, std::nullopt);
            const QString dictionary = dictionaryPath();
            lock.unlock();
            std::shared_ptr<const VocabularyDecoderTerms> made;
            try {
                // Spelling thousands of words takes seconds: the pool's stop ends it.
                const EspeakPronouncer pronouncer(QStringLiteral("espeak-ng"),
                                                  EspeakPronouncer::kDefaultTimeout_ms, [this] {
                                                      const std::lock_guard stopLock(mutex_);
                                                      return stopping_;
                                                  });
                made = std::make_shared<const VocabularyDecoderTerms>(
                    VocabularyDecoderTerms::make(terms, dictionary, pronouncer));
            } catch (const PlatformError& error) {
                poolLogger().error(
                    QStringLiteral("The vocabulary could not be prepared: %{public}s"),
                    error.message());
            }
            lock.lock();
            if (made) {
                vocabulary_ = std::move(made);
            }
            refused.clear();
            continue;
        }
        const std::shared_ptr<const VocabularyDecoderTerms> terms = vocabulary_;
        const auto behind = std::find_if(idle_.begin(), idle_.end(), [&](const Decoder& idle) {
            return !refused.contains(idle.get()) && !terms->isAppliedTo(idle.get());
        });
        if (behind == idle_.end()) {
            break;
        }
        Decoder decoder = std::move(*behind);
        idle_.erase(behind);
        ++updating_;
        lock.unlock();
        if (!applyVocabulary(*terms, decoder.get(), decoderDictionaryPath())) {
            refused.insert(decoder.get());
        }
        // The dictionary read again leaves the old one's blocks behind.
        trimHeaps();
        lock.lock();
        --updating_;
        const std::chrono::steady_clock::time_point lastUse = lastUse_;
        Decoder surplus = placeLocked(std::move(decoder), Source::vocabulary);
        // Being given the terms is no use: the spare still goes when it would have.
        lastUse_ = lastUse;
        changed_.notify_all();
        if (surplus) {
            lock.unlock();
            surplus.reset();
            trimHeaps();
            lock.lock();
        }
    }
    vocabularyRunning_ = false;
}

void PocketSphinxDecoderPool::trimHeaps() {
    // A recognition and a load leave their freed blocks scattered over the heap, which keeps
    // them from the system without a trim: the program would stay larger after every dictation
    // by what the last one happened to leave behind.
    malloc_trim(0);
}

PocketSphinxDecoderPool::Lease::Lease(std::shared_ptr<PocketSphinxDecoderPool> pool)
    : pool_(std::move(pool)) {}

PocketSphinxDecoderPool::Lease::~Lease() {
    end(true);
}

ps_decoder_s& PocketSphinxDecoderPool::Lease::decoder() {
    std::unique_lock lock(pool_->mutex_);
    pool_->changed_.wait(lock, [this] { return decoder_ || failure_ || ended_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (!decoder_) {
        throw PlatformError(QStringLiteral("PocketSphinx was asked for a decoder given back"));
    }
    if (!leasedWithMean_) {
        leasedWithMean_ = CepstralMeanStore::meanOf(*decoder_).value_or(std::vector<float>());
    }
    return *decoder_;
}

QString PocketSphinxDecoderPool::Lease::waitedFor() const {
    const std::lock_guard lock(pool_->mutex_);
    if (!servedBy_) {
        return {};
    }
    switch (*servedBy_) {
    case Source::load:
        return servedByEarlierLoad_
                   ? QStringLiteral("the decoder's load, begun before the recording")
                   : QStringLiteral("the decoder's load, begun with the recording");
    case Source::vocabulary:
        return QStringLiteral("the decoder being given the vocabulary");
    case Source::givenBack:
        return QStringLiteral("a decoder an earlier recognition gave back");
    }
    return {};
}

void PocketSphinxDecoderPool::Lease::end(bool reusable, bool heardSpeech) {
    release(reusable, reusable && heardSpeech);
}

void PocketSphinxDecoderPool::Lease::endOutgrown(bool heardSpeech) {
    release(false, heardSpeech);
}

void PocketSphinxDecoderPool::Lease::release(bool reusable, bool keepsMean) {
    Decoder decoder;
    std::optional<std::vector<float>> leasedWithMean;
    {
        const std::lock_guard lock(pool_->mutex_);
        if (ended_) {
            return;
        }
        ended_ = true;
        decoder = std::move(decoder_);
        leasedWithMean = leasedWithMean_;
        // A load on its way for this lease goes to the next one, or to the idle decoders.
        std::deque<Lease*>& waiting = pool_->waiting_;
        waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
    }
    if (decoder) {
        // Silence or noise alone would move the mean far from the user's voice: the next
        // start would mishear the first words, or hear none.
        if (keepsMean && leasedWithMean) {
            pool_->keepCepstralMean(*decoder, *leasedWithMean);
        }
        pool_->giveBack(std::move(decoder), reusable);
    } else {
        // Wakes a decoder() waiting on another thread.
        pool_->changed_.notify_all();
    }
}

} // namespace pemroy
