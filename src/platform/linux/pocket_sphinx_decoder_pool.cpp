#include "platform/linux/pocket_sphinx_decoder_pool.h"

#include "platform/interface/platform_error.h"
#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/logger.h"

#include <QDir>
#include <QFileInfo>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <set>
#include <utility>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace pemroy {
namespace {

// The model's parts, as the package lays them out in its folder.
const QString kAcousticModel = QStringLiteral("en-us");
const QString kLanguageModel = QStringLiteral("en-us.lm.bin");
const QString kDictionary = QStringLiteral("cmudict-en-us.dict");

// A background load gives way to everything the user is waiting for.
constexpr int kBackgroundLoadNiceness = 10;

} // namespace

void PocketSphinxDecoderPool::DecoderDeleter::operator()(ps_decoder_s* decoder) const {
    ps_free(decoder);
}

PocketSphinxDecoderPool::PocketSphinxDecoderPool(QString modelDirectory)
    : modelDirectory_(std::move(modelDirectory)),
      vocabulary_(std::make_shared<const VocabularyDecoderTerms>(
          QStringList(), dictionaryPath(), QSet<QString>(), VocabularyDecoderTerms::Pronounce())) {}

PocketSphinxDecoderPool::~PocketSphinxDecoderPool() {
    if (loader_.joinable()) {
        loader_.join();
    }
    if (vocabularyThread_.joinable()) {
        vocabularyThread_.join();
    }
}

bool PocketSphinxDecoderPool::hasModel() const {
    const QDir dir(modelDirectory_);
    return QFileInfo(dir.filePath(kAcousticModel + QStringLiteral("/mdef"))).isFile() &&
           QFileInfo(dir.filePath(kLanguageModel)).isFile() &&
           QFileInfo(dir.filePath(kDictionary)).isFile();
}

void PocketSphinxDecoderPool::prepare() {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty() || loading_) {
        return;
    }
    if (loader_.joinable()) {
        // The previous load has ended: it cleared loading_ as its last step under the lock.
        loader_.join();
    }
    loading_ = true;
    loadClaimed_ = false;
    loader_ = std::thread([this] { loadInBackground(); });
}

void PocketSphinxDecoderPool::loadInBackground() {
    {
        // Under the lock, so that a take() claiming the load sees either the lowered
        // priority, which it raises, or no lowering at all.
        const std::lock_guard lock(mutex_);
        loaderThreadId_ = gettid();
        if (!loadClaimed_) {
            setpriority(PRIO_PROCESS, loaderThreadId_, kBackgroundLoadNiceness);
        }
    }
    Decoder decoder;
    try {
        decoder = load();
    } catch (const std::exception&) {
        // The take() that needs a decoder loads again and reports the failure itself.
    }
    Decoder surplus;
    {
        const std::lock_guard lock(mutex_);
        loading_ = false;
        loaderThreadId_ = 0;
        if (decoder && idle_.size() < kMostIdleDecoders) {
            if (!vocabulary()->isAppliedTo(decoder.get())) {
                // The terms changed while it loaded.
                startVocabularyThread();
            }
            idle_.push_back(std::move(decoder));
        } else {
            surplus = std::move(decoder);
        }
    }
    loaded_.notify_all();
    surplus.reset();
    trimHeaps();
}

PocketSphinxDecoderPool::Decoder PocketSphinxDecoderPool::take() {
    {
        std::unique_lock lock(mutex_);
        if (idle_.empty() && loading_ && !loadClaimed_) {
            loadClaimed_ = true;
            // Someone waits for it now: back to the ordinary priority where the system lets
            // us (raising a priority may need a privilege; the load then finishes as it is).
            if (loaderThreadId_ != 0) {
                setpriority(PRIO_PROCESS, loaderThreadId_, 0);
            }
            loaded_.wait(lock, [this] { return !loading_; });
        }
        loaded_.wait(lock, [this] { return !idle_.empty() || decodersGettingVocabulary_ == 0; });
        if (!idle_.empty()) {
            Decoder decoder = std::move(idle_.back());
            idle_.pop_back();
            return decoder;
        }
    }
    return load();
}

PocketSphinxDecoderPool::Decoder PocketSphinxDecoderPool::load() const {
    // The library logs every loading step to stderr otherwise.
    err_set_logfp(nullptr);
    const QDir dir(modelDirectory_);
    const QByteArray hmm = QFile::encodeName(dir.filePath(kAcousticModel));
    const QByteArray lm = QFile::encodeName(dir.filePath(kLanguageModel));
    const QByteArray dict = QFile::encodeName(dir.filePath(kDictionary));
    // At most 5000 active HMMs a frame: about 40% less decoding work than the library's
    // 30000, with nearly the same words, which keeps a live session well ahead of the voice.
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                    "-dict", dict.constData(), "-maxhmmpf", "5000", nullptr);
    if (config == nullptr) {
        throw PlatformError(QStringLiteral("PocketSphinx refused its configuration"));
    }
    Decoder decoder(ps_init(config));
    cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!decoder) {
        throw PlatformError(QStringLiteral("PocketSphinx could not load the speech model in %1")
                                .arg(modelDirectory_));
    }
    applyVocabulary(decoder.get());
    return decoder;
}

void PocketSphinxDecoderPool::giveBack(Decoder decoder) {
    {
        const std::lock_guard lock(mutex_);
        if (idle_.size() < kMostIdleDecoders) {
            if (!vocabulary()->isAppliedTo(decoder.get())) {
                // Given the terms on the vocabulary thread: the recognition that gives it back
                // ends now, not after the decoder has read its dictionary again.
                startVocabularyThread();
            }
            idle_.push_back(std::move(decoder));
        }
    }
    // A surplus decoder is tens of megabytes in many small blocks.
    decoder.reset();
    trimHeaps();
}

QString PocketSphinxDecoderPool::dictionaryPath() const {
    return QDir(modelDirectory_).filePath(kDictionary);
}

std::shared_ptr<const VocabularyDecoderTerms> PocketSphinxDecoderPool::vocabulary() const {
    const std::lock_guard lock(vocabularyMutex_);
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
    startVocabularyThread();
}

void PocketSphinxDecoderPool::startVocabularyThread() {
    if (vocabularyRunning_) {
        // The running thread makes the newest terms and looks at every idle decoder before it
        // ends.
        return;
    }
    if (vocabularyThread_.joinable()) {
        // It has ended: it cleared vocabularyRunning_ as its last step under the lock.
        vocabularyThread_.join();
    }
    vocabularyRunning_ = true;
    vocabularyThread_ = std::thread([this] { updateVocabulary(); });
}

void PocketSphinxDecoderPool::updateVocabulary() {
    std::unique_lock lock(mutex_);
    // Decoders that refused the current terms: tried again after their next recognition.
    std::set<ps_decoder_s*> refused;
    for (;;) {
        if (pendingTerms_) {
            const QStringList terms = *std::exchange(pendingTerms_, std::nullopt);
            lock.unlock();
            std::shared_ptr<const VocabularyDecoderTerms> made;
            try {
                made = std::make_shared<const VocabularyDecoderTerms>(
                    VocabularyDecoderTerms::make(terms, dictionaryPath(), EspeakPronouncer()));
            } catch (const PlatformError& error) {
                Logger(QStringLiteral("PocketSphinxDecoderPool"))
                    .error(QStringLiteral("The vocabulary could not be prepared: %{public}s"),
                           error.message());
            }
            lock.lock();
            if (made) {
                const std::lock_guard vocabularyLock(vocabularyMutex_);
                vocabulary_ = std::move(made);
            }
            refused.clear();
            continue;
        }
        const std::shared_ptr<const VocabularyDecoderTerms> current = vocabulary();
        const auto behind = std::find_if(idle_.begin(), idle_.end(), [&](const Decoder& idle) {
            return !refused.contains(idle.get()) && !current->isAppliedTo(idle.get());
        });
        if (behind == idle_.end()) {
            break;
        }
        Decoder decoder = std::move(*behind);
        idle_.erase(behind);
        ++decodersGettingVocabulary_;
        lock.unlock();
        const bool accepted = applyVocabulary(decoder.get());
        // The dictionary read again leaves the old one's blocks behind.
        trimHeaps();
        lock.lock();
        if (!accepted) {
            refused.insert(decoder.get());
        }
        --decodersGettingVocabulary_;
        idle_.push_back(std::move(decoder));
        loaded_.notify_all();
    }
    vocabularyRunning_ = false;
}

bool PocketSphinxDecoderPool::applyVocabulary(ps_decoder_s* decoder) const {
    try {
        vocabulary()->applyTo(decoder);
        return true;
    } catch (const PlatformError& error) {
        // The decoder goes on without the terms.
        Logger(QStringLiteral("PocketSphinxDecoderPool"))
            .error(QStringLiteral("The vocabulary could not be given to a decoder: %{public}s"),
                   error.message());
        return false;
    }
}

void PocketSphinxDecoderPool::trimHeaps() {
    // A recognition and a load leave their freed blocks scattered over the heap, which keeps
    // them from the system without a trim: the program would stay larger after every dictation
    // by what the last one happened to leave behind.
    malloc_trim(0);
}

} // namespace pemroy
