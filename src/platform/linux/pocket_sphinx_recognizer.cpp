#include "platform/linux/pocket_sphinx_recognizer.h"

#include "platform/linux/cepstral_mean_store.h"
#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/async/run_off_main_thread.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QPromise>

#include <pocketsphinx.h>

#include <algorithm>

namespace pemroy {
namespace {

constexpr double kSampleRate = 16000;
// Provisional results at most this often, in samples of audio: about ten a second with fast
// results, one a second otherwise.
constexpr qint64 kFastPartialInterval = 1600;
constexpr qint64 kSlowPartialInterval = 16000;
constexpr int kMaxAlternatives = 4;
// n-best entries looked at to find that many distinct alternatives.
constexpr int kMaxNBestEntries = 12;
// Samples decoded between two looks at the voice activity detector. An utterance ends only at
// a look, and speech that starts before it belongs to the utterance that ends there: looking
// only every 4096 samples lost the first word after a short pause. 2048 is the recogniser's own
// command's step, whose words we match.
constexpr qsizetype kVoiceActivityStep = 2048;
// A decoder keeps the tables its longest utterance needed: some 7 MB after a few seconds, 14 MB
// after 20 s, 47 MB after two minutes of speech without a pause. One that has heard a longer
// utterance than this, in samples, is freed after the recognition and loaded afresh.
constexpr qint64 kLongestUtteranceKept = 20 * 16000;

bool isFiller(const char* word) {
    return word[0] == '<' || word[0] == '[';
}

// "the(2)" is the second pronunciation of "the".
QString dictionaryWord(const char* word) {
    QString text = QString::fromUtf8(word);
    const qsizetype variant = text.indexOf(u'(');
    if (variant > 0 && text.endsWith(u')')) {
        text.truncate(variant);
    }
    return text;
}

SpeechAttributedText::Run separator() {
    return SpeechAttributedText::Run{QStringLiteral(" ")};
}

Logger recognizerLogger() {
    return Logger(QStringLiteral("PocketSphinxRecognizer"));
}

// The mean to recognise the audio again from when a decoder that started from `started`
// hears no word in speech: the model's own, unless it started from that.
std::optional<std::vector<float>> meanToRetryFrom(ps_decoder_s& decoder,
                                                  const std::optional<std::vector<float>>& model) {
    const std::optional<std::vector<float>> started = CepstralMeanStore::meanOf(decoder);
    if (!model || !started || *started == *model) {
        return std::nullopt;
    }
    return model;
}

} // namespace

// The decoding thread's side: uses the lease's decoder while it runs.
class PocketSphinxRecognizer::Decoding {
public:
    Decoding(std::shared_ptr<Shared> shared, std::shared_ptr<PocketSphinxDecoderPool::Lease> lease,
             SpeechRecognizerConfiguration configuration,
             const std::optional<std::vector<float>>& modelMean)
        : shared_(std::move(shared)), lease_(std::move(lease)), decoder_(&lease_->decoder()),
          configuration_(std::move(configuration)),
          frameRate_(cmd_ln_int32_r(ps_get_config(decoder_), "-frate")),
          retryMean_(meanToRetryFrom(*decoder_, modelMean)) {}

    void run() {
        bool clean = false;
        try {
            startUtterance();
            while (std::optional<PcmBuffer> buffer = nextInput()) {
                process(*buffer);
            }
            if (!isCancelled()) {
                closeUtterance(false);
                if (!heardWords_ && voiceHeard_ && retryMean_) {
                    recogniseAgain();
                }
            }
            clean = true;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            {
                const std::lock_guard lock(shared_->mutex);
                shared_->failure = error;
            }
            shared_->results.pushError(error);
        }
        if (inUtterance_) {
            ps_end_utt(decoder_);
            inUtterance_ = false;
            noteUtteranceEnd();
        }
        shared_->results.finish();
        if (clean && longestUtterance_ > kLongestUtteranceKept) {
            lease_->endOutgrown(heardWords_);
        } else {
            // A decoder that failed is not trusted with the next recognition.
            lease_->end(clean, heardWords_);
        }
    }

private:
    bool isCancelled() {
        const std::lock_guard lock(shared_->mutex);
        return shared_->cancelled;
    }

    // The next buffer; none once the input has ended and is used up, or on cancellation.
    std::optional<PcmBuffer> nextInput() {
        std::unique_lock lock(shared_->mutex);
        shared_->wake.wait(lock, [this] {
            return shared_->cancelled || shared_->inputEnded || !shared_->input.empty();
        });
        if (shared_->cancelled || shared_->input.empty()) {
            return std::nullopt;
        }
        PcmBuffer buffer = std::move(shared_->input.front());
        shared_->input.pop_front();
        return buffer;
    }

    void startUtterance() {
        if (ps_start_utt(decoder_) < 0) {
            throw PlatformError(QStringLiteral("PocketSphinx could not start an utterance"));
        }
        inUtterance_ = true;
        utteranceStart_ = samplesFed_;
        sinceLastPartial_ = 0;
        lastPartial_.clear();
    }

    void process(const PcmBuffer& buffer) {
        if (pcmFormatOf(buffer) != decoderFormat()) {
            throw PlatformError(QStringLiteral("PocketSphinx takes only 16 kHz mono 16-bit audio"));
        }
        const std::span<const qint16> samples = buffer.int16Samples();
        if (retryMean_ && !heardWords_) {
            unheard_.insert(unheard_.end(), samples.begin(), samples.end());
        }
        for (std::size_t start = 0; start < samples.size(); start += kVoiceActivityStep) {
            processStep(samples.subspan(
                start, std::min(samples.size() - start, std::size_t(kVoiceActivityStep))));
        }
        if (heardWords_ && !unheard_.empty()) {
            // Heard: no second recognition follows.
            unheard_ = {};
        }
    }

    // A mean learned from earlier speech may be one from which this speech gives no word (from
    // another microphone, or a file damaged within the bounds speech gives), and nothing
    // replaces a mean while the decoders it is given hear nothing: every dictation would be
    // lost, start after start. Speech the voice activity detector heard, which the front end
    // judges before the mean is subtracted, is recognised again from the model's own mean;
    // what that hears is the recognition's, and the mean it reaches is kept as any other.
    void recogniseAgain() {
        const std::vector<qint16> audio = std::exchange(unheard_, {});
        recognizerLogger().notice(
            QStringLiteral("No word was recognised in %{public}lld ms of speech from the cepstral "
                           "mean learned earlier; recognising it again from the model's own"),
            qint64(audio.size()) * 1000 / qint64(kSampleRate));
        CepstralMeanStore::startFrom(*decoder_, *retryMean_);
        samplesFed_ = 0;
        inSpeech_ = false;
        startUtterance();
        const std::span<const qint16> samples(audio);
        for (std::size_t start = 0; start < samples.size(); start += kVoiceActivityStep) {
            if (isCancelled()) {
                return;
            }
            processStep(samples.subspan(
                start, std::min(samples.size() - start, std::size_t(kVoiceActivityStep))));
        }
        closeUtterance(false);
    }

    void processStep(std::span<const qint16> samples) {
        if (ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE) < 0) {
            throw PlatformError(QStringLiteral("PocketSphinx could not decode the audio"));
        }
        samplesFed_ += qint64(samples.size());
        sinceLastPartial_ += qint64(samples.size());
        const bool inSpeech = ps_get_in_speech(decoder_) != 0;
        voiceHeard_ = voiceHeard_ || inSpeech;
        if (inSpeech_ && !inSpeech) {
            closeUtterance(true);
        } else if (inSpeech && sinceLastPartial_ >= partialInterval()) {
            reportPartial();
        }
        inSpeech_ = inSpeech;
    }

    qint64 partialInterval() const {
        return configuration_.fastResults ? kFastPartialInterval : kSlowPartialInterval;
    }

    void reportPartial() {
        sinceLastPartial_ = 0;
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder_, &score);
        if (hypothesis == nullptr || *hypothesis == '\0' || lastPartial_ == hypothesis) {
            return;
        }
        lastPartial_ = QByteArray(hypothesis);
        SpeechRecognitionResult result;
        result.text = words(false);
        result.range = utteranceRange();
        result.isFinal = false;
        if (!result.text.plainText().trimmed().isEmpty()) {
            heardWords_ = true;
            shared_->results.push(std::move(result));
        }
    }

    // Ends the utterance and reports it when anything was recognised; restart: a new utterance
    // begins for the audio still to come.
    void closeUtterance(bool restart) {
        ps_end_utt(decoder_);
        inUtterance_ = false;
        noteUtteranceEnd();
        int32 score = 0;
        const char* hypothesis = ps_get_hyp(decoder_, &score);
        if (hypothesis != nullptr && *hypothesis != '\0') {
            SpeechRecognitionResult result;
            result.text = words(true);
            result.range = utteranceRange();
            result.isFinal = true;
            if (!result.text.plainText().trimmed().isEmpty()) {
                if (configuration_.alternativeTranscriptions) {
                    result.alternatives = alternatives(result.text.plainText().trimmed());
                }
                shared_->results.push(std::move(result));
                anyFinal_ = true;
                heardWords_ = true;
            }
        }
        if (restart) {
            startUtterance();
        }
    }

    void noteUtteranceEnd() {
        longestUtterance_ = std::max(longestUtterance_, samplesFed_ - utteranceStart_);
    }

    SpeechTimeRange utteranceRange() const {
        return SpeechTimeRange{double(utteranceStart_) / kSampleRate,
                               double(samplesFed_ - utteranceStart_) / kSampleRate};
    }

    // The recognised words as runs; posteriors exist only once the utterance has ended.
    SpeechAttributedText words(bool final) {
        SpeechAttributedText text;
        if (anyFinal_) {
            text.runs.append(separator());
        }
        const double utteranceStartSeconds = double(utteranceStart_) / kSampleRate;
        logmath_t* logmath = ps_get_logmath(decoder_);
        bool first = true;
        for (ps_seg_t* segment = ps_seg_iter(decoder_); segment != nullptr;
             segment = ps_seg_next(segment)) {
            const char* word = ps_seg_word(segment);
            if (word == nullptr || isFiller(word)) {
                continue;
            }
            if (!first) {
                text.runs.append(separator());
            }
            first = false;
            SpeechAttributedText::Run run{dictionaryWord(word)};
            if (final && configuration_.transcriptionConfidence) {
                int32 acoustic = 0;
                int32 language = 0;
                int32 backoff = 0;
                const int32 posterior = ps_seg_prob(segment, &acoustic, &language, &backoff);
                run.confidence = std::clamp(logmath_exp(logmath, posterior), 0.0, 1.0);
            }
            if (configuration_.audioTimeRange && frameRate_ > 0) {
                int startFrame = 0;
                int endFrame = 0;
                ps_seg_frames(segment, &startFrame, &endFrame);
                run.timeRange =
                    SpeechTimeRange{utteranceStartSeconds + double(startFrame) / frameRate_,
                                    double(endFrame - startFrame + 1) / frameRate_};
            }
            text.runs.append(std::move(run));
        }
        return text;
    }

    QList<SpeechAttributedText> alternatives(const QString& best) {
        QList<SpeechAttributedText> result;
        QStringList seen{best};
        int looked = 0;
        ps_nbest_t* entry = ps_nbest(decoder_);
        while (entry != nullptr) {
            if (looked == kMaxNBestEntries || result.size() == kMaxAlternatives) {
                ps_nbest_free(entry);
                break;
            }
            ++looked;
            int32 score = 0;
            const char* hypothesis = ps_nbest_hyp(entry, &score);
            const QString text =
                hypothesis == nullptr ? QString() : QString::fromUtf8(hypothesis).simplified();
            if (!text.isEmpty() && !seen.contains(text)) {
                seen.append(text);
                SpeechAttributedText alternative;
                if (anyFinal_) {
                    alternative.runs.append(separator());
                }
                alternative.runs.append(SpeechAttributedText::Run{text});
                result.append(std::move(alternative));
            }
            entry = ps_nbest_next(entry);
        }
        return result;
    }

    const std::shared_ptr<Shared> shared_;
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> lease_;
    ps_decoder_s* const decoder_;
    const SpeechRecognizerConfiguration configuration_;
    const int frameRate_;
    // The model's own cepstral mean, when the decoder starts from another (learned from earlier
    // speech): the mean the audio is recognised again from when no word is heard in speech.
    const std::optional<std::vector<float>> retryMean_;
    // The audio while no word has been heard, kept for that second recognition.
    std::vector<qint16> unheard_;
    // Whether the voice activity detector heard speech.
    bool voiceHeard_ = false;
    qint64 samplesFed_ = 0;
    qint64 utteranceStart_ = 0;
    qint64 sinceLastPartial_ = 0;
    // In samples.
    qint64 longestUtterance_ = 0;
    bool inUtterance_ = false;
    bool inSpeech_ = false;
    bool anyFinal_ = false;
    // Whether any result held a word: what the recogniser heard was speech.
    bool heardWords_ = false;
    QByteArray lastPartial_;
};

PocketSphinxRecognizer::PocketSphinxRecognizer(PocketSphinxDecoderPool& pool,
                                               SpeechRecognizerConfiguration configuration)
    : pool_(pool.shared_from_this()), configuration_(std::move(configuration)),
      lease_(configuration_.locale == PocketSphinxDecoderPool::modelLocale() ? pool.lease()
                                                                             : nullptr) {}

PocketSphinxRecognizer::~PocketSphinxRecognizer() {
    cancelDecoding();
    stopThread();
    // Outside any utterance: never started, or ended by the decoding thread. Also lets go of a
    // prepareToAnalyze() still waiting for the decoder's load.
    if (lease_) {
        lease_->end(true);
    }
}

PcmFormat PocketSphinxRecognizer::decoderFormat() {
    return PcmFormat{PcmSampleFormat::int16, kSampleRate, 1};
}

bool PocketSphinxRecognizer::addContextualStrings(const PocketSphinxDecoderPool& pool,
                                                  ps_decoder_s* decoder,
                                                  const QStringList& phrases) {
    const QStringList terms = pool.vocabulary()->terms();
    QStringList added;
    for (const QString& phrase : phrases) {
        if (!terms.contains(phrase)) {
            added.append(phrase);
        }
    }
    // Phrases the vocabulary holds already cost nothing: no spelling, no dictionary read again.
    if (added.isEmpty()) {
        return false;
    }
    VocabularyDecoderTerms::make(terms + added, pool.dictionaryPath(), EspeakPronouncer())
        .applyTo(decoder, pool.decoderDictionaryPath());
    return true;
}

QCoro::Task<void> PocketSphinxRecognizer::setContextualStrings(QStringList phrases) {
    contextualStrings_ = std::move(phrases);
    co_return;
}

QCoro::Task<std::optional<PcmFormat>> PocketSphinxRecognizer::bestAvailableAudioFormat(PcmFormat) {
    co_return decoderFormat();
}

QCoro::Task<void> PocketSphinxRecognizer::prepareToAnalyze(PcmFormat format) {
    if (format != decoderFormat()) {
        throw PlatformError(QStringLiteral("PocketSphinx takes only 16 kHz mono 16-bit audio"));
    }
    if (!lease_) {
        throw PlatformError(
            QStringLiteral("PocketSphinx has no model for %1").arg(configuration_.locale));
    }
    if (prepared_) {
        co_return;
    }
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> lease = lease_;
    const std::shared_ptr<const PocketSphinxDecoderPool> pool = pool_;
    const QStringList phrases = contextualStrings_;
    // What the audio of the recording waits for, named for the log: a decoder still loading
    // holds the first words of a dictation for seconds.
    const auto loaded = [lease, pool, phrases] {
        QElapsedTimer clock;
        clock.start();
        ps_decoder_s& decoder = lease->decoder();
        QStringList waits;
        if (const QString waited = lease->waitedFor(); !waited.isEmpty()) {
            waits.append(QStringLiteral("%1 (%2 ms)").arg(waited).arg(clock.restart()));
        }
        if (!phrases.isEmpty()) {
            clock.restart();
            // The pool gives the decoder back its vocabulary once the lease ends.
            if (addContextualStrings(*pool, &decoder, phrases)) {
                waits.append(QStringLiteral("the application's phrases being spelled (%1 ms)")
                                 .arg(clock.elapsed()));
            }
        }
        return waits.join(QStringLiteral(", then "));
    };
    preparationWaitedFor_ = co_await runOffMainThread(loaded);
    prepared_ = true;
}

QCoro::Task<void> PocketSphinxRecognizer::start() {
    if (thread_.joinable()) {
        co_return;
    }
    if (!prepared_) {
        throw PlatformError(QStringLiteral("PocketSphinx was started before it was prepared"));
    }
    auto decoding =
        std::make_shared<Decoding>(shared_, lease_, configuration_, pool_->modelCepstralMean());
    QPromise<void> promise;
    promise.start();
    done_ = promise.future();
    thread_ = std::thread([decoding, promise = std::move(promise)]() mutable {
        decoding->run();
        promise.finish();
    });
    co_return;
}

void PocketSphinxRecognizer::appendInput(PcmBuffer buffer) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->inputEnded || shared_->cancelled) {
            return;
        }
        shared_->input.push_back(std::move(buffer));
    }
    shared_->wake.notify_one();
}

void PocketSphinxRecognizer::endInput() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->inputEnded = true;
    }
    shared_->wake.notify_one();
}

QCoro::Task<void> PocketSphinxRecognizer::finalizeAndFinishThroughEndOfInput() {
    if (!thread_.joinable()) {
        shared_->results.finish();
        co_return;
    }
    const QFuture<void> done = done_;
    co_await done;
    stopThread();
    std::exception_ptr failure;
    {
        const std::lock_guard lock(shared_->mutex);
        failure = shared_->failure;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> PocketSphinxRecognizer::cancelAndFinishNow() {
    cancelDecoding();
    shared_->results.finish();
    if (thread_.joinable()) {
        const QFuture<void> done = done_;
        co_await done;
        stopThread();
    }
}

QCoro::Task<std::optional<SpeechRecognitionResult>> PocketSphinxRecognizer::nextResult() {
    return shared_->results.next();
}

void PocketSphinxRecognizer::cancelDecoding() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->cancelled = true;
    }
    shared_->wake.notify_all();
}

void PocketSphinxRecognizer::stopThread() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace pemroy
