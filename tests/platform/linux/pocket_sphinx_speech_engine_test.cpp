#include "platform/linux/cepstral_mean_store.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_recognizer.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_reader.h"

#include "support/event_loop_spin.h"
#include "support/log_lines.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"
#include "support/synthesized_speech.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

TEST(PocketSphinxSpeechEngineTest, OffersEnglishOnlyAndNamesThePackageOfAMissingModel) {
    const QTemporaryDir empty;
    PocketSphinxSpeechEngine missing(empty.path());
    EXPECT_EQ(missing.supportedLocales(), QStringList{u"en-US"_s});
    EXPECT_TRUE(missing.installedLocales().isEmpty());
    try {
        missing.installationRequest(u"en-US"_s);
        FAIL() << "a missing model was reported installable";
    } catch (const PlatformError& error) {
        EXPECT_TRUE(error.message().contains(u"pocketsphinx-en-us"_s)) << error.what();
    }
    EXPECT_THROW(missing.installationRequest(u"ja-JP"_s), PlatformError);

    PocketSphinxSpeechEngine system;
    if (!system.isModelPresent()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed in "
                                << system.modelDirectory().toStdString();
    }
    EXPECT_EQ(system.installedLocales(), QStringList{u"en-US"_s});
    EXPECT_EQ(system.installationRequest(u"en-US"_s), nullptr);
}

std::shared_ptr<PocketSphinxDecoderPool>
systemPool(std::chrono::milliseconds spareRelease = PocketSphinxDecoderPool::kSpareRelease_ms) {
    return PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory(),
                                         spareRelease);
}

// Waits (the limit only keeps a broken pool from hanging the run) until the pool holds that
// many decoders.
bool settlesAt(const PocketSphinxDecoderPool& pool, std::size_t loaded) {
    return test::spinUntil([&] { return pool.loadedDecoders() == loaded; },
                           test::scaled(std::chrono::minutes(2)));
}

// A dictation runs two recognisers at once, so the pool prepares two in the background before
// the first press, and both are handed out without a load of their own and kept for the next
// dictation's pair.
TEST(PocketSphinxDecoderPoolTest, PreparesTheDecodersOfADictationAndKeepsThem) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    // The decoders load on threads of their own.
    std::mutex loading;
    std::vector<ps_decoder_s*> loaded;
    pool->setDecoderSetup([&](ps_decoder_s& decoder) {
        const std::lock_guard lock(loading);
        loaded.push_back(&decoder);
    });
    pool->prepare();
    pool->prepare(); // nothing more to load
    ASSERT_TRUE(test::spinUntil([&] { return pool->idleDecoders() == 2; },
                                test::scaled(std::chrono::minutes(2))))
        << "the pool's two decoders did not come idle";
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> live = pool->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> whole = pool->lease();
    const std::set<ps_decoder_s*> pair{&live->decoder(), &whole->decoder()};
    EXPECT_EQ(pair.size(), 2u);
    {
        const std::lock_guard lock(loading);
        EXPECT_EQ(pair, std::set<ps_decoder_s*>(loaded.begin(), loaded.end()));
    }
    live->end(true);
    whole->end(true);
    EXPECT_EQ(pool->idleDecoders(), 2u);

    const std::shared_ptr<PocketSphinxDecoderPool::Lease> nextLive = pool->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> nextWhole = pool->lease();
    EXPECT_EQ((std::set<ps_decoder_s*>{&nextLive->decoder(), &nextWhole->decoder()}), pair);
    {
        const std::lock_guard lock(loading);
        EXPECT_EQ(loaded.size(), 2u) << "a decoder was loaded again";
    }

    // A third lease while both are out (dictations overlapping) loads one more, which is freed
    // when it comes back.
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> overlapping = pool->lease();
    EXPECT_FALSE(pair.contains(&overlapping->decoder()));
    nextLive->end(true);
    nextWhole->end(true);
    overlapping->end(true);
    EXPECT_EQ(pool->loadedDecoders(), 2u);
}

// The second decoder is given back after a while without recognition, never while a lease
// holds it; the next dictation gets the kept one at once and loads the other beside it, and
// both are kept again until the pool is idle once more.
TEST(PocketSphinxDecoderPoolTest, GivesTheSpareDecoderBackOnceIdle) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool(std::chrono::seconds(2));
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    {
        const std::shared_ptr<PocketSphinxDecoderPool::Lease> live = pool->lease();
        const std::shared_ptr<PocketSphinxDecoderPool::Lease> whole = pool->lease();
        live->decoder();
        whole->decoder();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(pool->loadedDecoders(), 2u) << "a leased decoder was given back";
    }
    ASSERT_TRUE(settlesAt(*pool, 1));

    const std::shared_ptr<PocketSphinxDecoderPool::Lease> live = pool->lease();
    EXPECT_EQ(pool->idleDecoders(), 0u) << "the kept decoder was not leased at once";
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> whole = pool->lease();
    EXPECT_NE(&live->decoder(), &whole->decoder());
    live->end(true);
    whole->end(true);
    EXPECT_EQ(pool->loadedDecoders(), 2u);
    EXPECT_TRUE(settlesAt(*pool, 1));
}

// Every decoder the pool loads passes through the setup before a lease gets it; a setup that
// fails fails the load, and a model that cannot be loaded fails every lease waiting for it.
TEST(PocketSphinxDecoderPoolTest, ReportsFailedLoadsToTheLeasesWaiting) {
    const std::shared_ptr<PocketSphinxDecoderPool> missing =
        PocketSphinxDecoderPool::make(QTemporaryDir().path());
    missing->prepare();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> first = missing->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> second = missing->lease();
    EXPECT_THROW(first->decoder(), PlatformError);
    EXPECT_THROW(second->decoder(), PlatformError);
    EXPECT_THROW(first->decoder(), PlatformError);

    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    pool->setDecoderSetup(
        [](ps_decoder_s&) { throw PlatformError(QStringLiteral("the vocabulary was refused")); });
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> refused = pool->lease();
    try {
        refused->decoder();
        FAIL() << "a decoder whose setup failed was handed out";
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("the vocabulary was refused"));
    }
}

// The first decoder is the one the next press records with: it loads alone, at the ordinary
// priority, and the second follows once it is there, in the background.
TEST(PocketSphinxDecoderPoolTest, LoadsTheFirstDecoderAloneAtTheOrdinaryPriority) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    struct Load {
        int niceness = 0;
        std::size_t idleMeanwhile = 0;
    };
    std::mutex loading;
    std::vector<Load> loads;
    // On the loading thread, once the model has been read.
    pool->setDecoderSetup([&](ps_decoder_s&) {
        const Load load{getpriority(PRIO_PROCESS, 0), pool->idleDecoders()};
        const std::lock_guard lock(loading);
        loads.push_back(load);
    });
    const int ordinary = getpriority(PRIO_PROCESS, 0);
    pool->prepare();
    ASSERT_TRUE(settlesAt(*pool, 2));
    const std::lock_guard lock(loading);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].niceness, ordinary);
    EXPECT_EQ(loads[0].idleMeanwhile, 0u);
    EXPECT_GT(loads[1].niceness, ordinary);
    EXPECT_EQ(loads[1].idleMeanwhile, 1u) << "the second decoder loaded beside the first";
}

// 16 kHz samples of synthesised speech.
std::vector<qint16> speechSamples(const QString& directory, const QStringList& phrases,
                                  double pauseSeconds) {
    const PcmBuffer buffer =
        WavFileReader::readAll(test::synthesizeSpeech(directory, phrases, pauseSeconds));
    const std::span<const qint16> samples = buffer.int16Samples();
    return std::vector<qint16>(samples.begin(), samples.end());
}

void hear(ps_decoder_s& decoder, const std::vector<qint16>& samples) {
    ASSERT_GE(ps_start_utt(&decoder), 0);
    ps_process_raw(&decoder, samples.data(), samples.size(), FALSE, FALSE);
    ps_end_utt(&decoder);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A fresh decoder starts from the model's cepstral mean, far from the user's microphone, and
// mishears the first words it gets. The mean a recognition reached is kept, in memory and in a
// file for the next start, and every decoder loaded later starts from it; a decoder that heard
// nothing, or failed, leaves the kept mean as it is.
TEST(PocketSphinxDecoderPoolTest, DecodersStartFromTheCepstralMeanTheLastRecognitionReached) {
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"cache/cepstral-mean"_s);
    const std::shared_ptr<PocketSphinxDecoderPool> first = systemPool();
    if (!first->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    first->keepCepstralMeanIn(file);
    EXPECT_EQ(first->cepstralMean(), std::nullopt);
    const std::vector<qint16> speech =
        speechSamples(dir.path(), {u"the weather was cold and windy all day"_s}, 0.5);
    std::optional<CepstralMeanStore::Mean> modelMean;
    std::optional<CepstralMeanStore::Mean> reached;
    {
        const std::shared_ptr<PocketSphinxDecoderPool::Lease> lease = first->lease();
        modelMean = CepstralMeanStore::meanOf(lease->decoder());
        hear(lease->decoder(), speech);
        reached = CepstralMeanStore::meanOf(lease->decoder());
        lease->end(true, true);
    }
    ASSERT_TRUE(modelMean && reached);
    ASSERT_NE(reached, modelMean);
    EXPECT_EQ(first->cepstralMean(), reached);
    // Written on the pool's own thread.
    EXPECT_TRUE(
        test::spinUntil([&] { return CepstralMeanStore::parse(contentOf(file)) == reached; }));
    {
        SCOPED_TRACE("a decoder that heard nothing");
        const std::shared_ptr<PocketSphinxDecoderPool::Lease> silent = first->lease();
        silent->decoder();
        silent->end(true, true);
        EXPECT_EQ(first->cepstralMean(), reached);
    }
    {
        SCOPED_TRACE("a decoder that failed");
        const std::shared_ptr<PocketSphinxDecoderPool::Lease> failed = first->lease();
        hear(failed->decoder(), std::vector<qint16>(speech.begin(), speech.begin() + 8000));
        failed->end(false, true);
        EXPECT_EQ(first->cepstralMean(), reached);
    }

    // The next start.
    const std::shared_ptr<PocketSphinxDecoderPool> next = systemPool();
    next->keepCepstralMeanIn(file);
    EXPECT_EQ(next->cepstralMean(), reached);
    next->prepare();
    ASSERT_TRUE(settlesAt(*next, 2));
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> live = next->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> whole = next->lease();
    EXPECT_EQ(CepstralMeanStore::meanOf(live->decoder()), reached);
    EXPECT_EQ(CepstralMeanStore::meanOf(whole->decoder()), reached);
}

// Runs a recogniser of the pool over the samples, to its end, and returns its final results'
// text.
QString recognise(PocketSphinxDecoderPool& pool, const std::vector<qint16>& samples) {
    SpeechRecognizerConfiguration configuration;
    configuration.locale = PocketSphinxDecoderPool::modelLocale();
    PocketSphinxRecognizer recognizer(pool, configuration);
    QCoro::Task<void> preparing =
        recognizer.prepareToAnalyze(PocketSphinxRecognizer::decoderFormat());
    EXPECT_TRUE(
        test::spinUntil([&] { return preparing.isReady(); }, test::scaled(std::chrono::minutes(2))))
        << "the recogniser was not prepared";
    test::resultOf(preparing);
    QCoro::Task<void> starting = recognizer.start();
    EXPECT_TRUE(test::spinUntilReady(starting));
    test::resultOf(starting);
    recognizer.appendInput(PcmBuffer::fromInt16(samples.data(), qint64(samples.size()), 1, 16000));
    recognizer.endInput();
    QCoro::Task<void> finishing = recognizer.finalizeAndFinishThroughEndOfInput();
    EXPECT_TRUE(
        test::spinUntil([&] { return finishing.isReady(); }, test::scaled(std::chrono::minutes(5))))
        << "the recognition did not finish";
    test::resultOf(finishing);
    QString text;
    while (true) {
        QCoro::Task<std::optional<SpeechRecognitionResult>> next = recognizer.nextResult();
        EXPECT_TRUE(test::spinUntilReady(next));
        const std::optional<SpeechRecognitionResult> result = test::resultOf(next);
        if (!result) {
            return text;
        }
        if (result->isFinal) {
            text += result->text.plainText();
        }
    }
}

// A mean far from any speech's in the file (13 times 1e30, as a damaged or hostile file may
// hold) had every decoder hear nothing, and went back into the file after each dictation, so
// that no restart helped. Such a mean is not started from: real speech is heard, and the mean
// it reaches takes the file's place.
TEST(PocketSphinxDecoderPoolTest, AMeanNoSpeechGivesIsNotStartedFrom) {
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"cache/Pemroy/cepstral-mean"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile hostile(file);
        ASSERT_TRUE(hostile.open(QIODevice::WriteOnly));
        hostile.write(CepstralMeanStore::format(CepstralMeanStore::Mean(13, 1e30F)));
    }
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    pool->keepCepstralMeanIn(file);
    EXPECT_EQ(pool->cepstralMean(), std::nullopt);
    const std::vector<qint16> speech = speechSamples(
        dir.path(), {u"please send the report before noon tomorrow"_s, u"thank you"_s}, 0.6);
    const QString heard = recognise(*pool, speech);
    EXPECT_FALSE(heard.trimmed().isEmpty());
    const std::optional<CepstralMeanStore::Mean> reached = pool->cepstralMean();
    ASSERT_TRUE(reached.has_value());
    EXPECT_TRUE(
        test::spinUntil([&] { return CepstralMeanStore::parse(contentOf(file)) == reached; }));
}

// A mean within the bounds speech gives may still be one from which speech gives no word: 46
// to 49 above the model's in every coefficient (a damaged file, or the mean of another
// microphone). Every dictation heard nothing, and a recognition that hears nothing keeps no
// mean, so the file stayed as it was, start after start. Speech heard as no word from a
// learned mean is recognised again from the model's own: its words are heard, and the mean
// that recognition reaches takes the file's place. (Silence is not recognised again: the test
// below keeps the mean as it was.)
TEST(PocketSphinxDecoderPoolTest, SpeechHeardAsNoWordFromALearnedMeanIsRecognisedAgain) {
    const test::ScopedPlatform platform;
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"cache/Pemroy/cepstral-mean"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    const QByteArray deaf = "90,43.71,48.88,54.09,51.48,44.93,47.63,47.22,43.92,46.95,42.55,"
                            "47.58,50.17\n";
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(deaf);
    }
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    pool->keepCepstralMeanIn(file);
    ASSERT_EQ(pool->cepstralMean(), CepstralMeanStore::parse(deaf))
        << "speech could give the mean, as far as the store can tell";
    const std::vector<qint16> speech = speechSamples(
        dir.path(), {u"please send the report before noon tomorrow"_s, u"thank you"_s}, 0.6);
    for (const char* const dictation : {"the first dictation", "the next one"}) {
        SCOPED_TRACE(dictation);
        EXPECT_GE(recognise(*pool, speech).split(u' ', Qt::SkipEmptyParts).size(), 3);
    }
    EXPECT_GE(test::loggedLineCount(u"recognising it again from the model's own"_s, 1000), 1);
    const std::optional<CepstralMeanStore::Mean> reached = pool->cepstralMean();
    ASSERT_TRUE(reached.has_value());
    EXPECT_NE(reached, CepstralMeanStore::parse(deaf));
    EXPECT_TRUE(
        test::spinUntil([&] { return CepstralMeanStore::parse(contentOf(file)) == reached; }));
}

// A dictation with a muted microphone hears digital silence, or the hiss of a microphone
// turned down, and no speech. A decoder fresh from its load takes the first moments of it in
// before it knows the silence for what it is, and its mean moves away from the user's voice: a
// decoder started from that mean mishears the next words. A recognition that heard no speech
// keeps no mean: the mean of the user's speech stays, in memory and in the file, for the decoders
// loaded later and the next start.
TEST(PocketSphinxDecoderPoolTest, ARecognitionThatHeardNoSpeechLeavesTheMeanKept) {
    const QTemporaryDir dir;
    const QString file = dir.filePath(u"cache/Pemroy/cepstral-mean"_s);
    std::optional<CepstralMeanStore::Mean> reached;
    {
        const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
        if (!pool->hasModel()) {
            PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
        }
        pool->keepCepstralMeanIn(file);
        const std::vector<qint16> speech =
            speechSamples(dir.path(), {u"the weather was cold and windy all day"_s}, 0.5);
        EXPECT_FALSE(recognise(*pool, speech).trimmed().isEmpty());
        reached = pool->cepstralMean();
        // As the program ends it: a thread still setting up a decoder may hold the pool a while
        // after the last reference here, and the pool writes what it kept when it stops.
        pool->stop();
    }
    ASSERT_TRUE(reached.has_value());
    ASSERT_EQ(CepstralMeanStore::parse(contentOf(file)), reached);

    constexpr std::size_t kFourSeconds = 4 * 16000;
    std::vector<qint16> hiss(kFourSeconds);
    quint32 state = 12345;
    for (qint16& sample : hiss) {
        state = state * 1664525u + 1013904223u;
        sample = qint16(int(state >> 29) - 4);
    }
    struct Case {
        const char* name;
        std::vector<qint16> samples;
    };
    const std::vector<Case> cases = {
        {"digital silence", std::vector<qint16>(kFourSeconds, 0)},
        {"a microphone's hiss", hiss},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The next start, whose first dictation has the microphone muted.
            const std::shared_ptr<PocketSphinxDecoderPool> next = systemPool();
            next->keepCepstralMeanIn(file);
            EXPECT_EQ(recognise(*next, c.samples).trimmed(), QString());
            EXPECT_EQ(next->cepstralMean(), reached);
            next->stop();
        }
        // The pool writes what it kept before it goes.
        EXPECT_EQ(CepstralMeanStore::parse(contentOf(file)), reached);
    }
}

// A decoder keeps the tables its longest utterance needed, tens of megabytes after a long one.
// One that heard speech without a pause for longer than 20 s is freed after the recognition and
// a fresh one loaded in its place (starting from the mean it reached); after ordinary speech
// the decoder is kept.
TEST(PocketSphinxDecoderPoolTest, ADecoderThatHeardALongUtteranceIsLoadedAfresh) {
    const QTemporaryDir dir;
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    std::atomic<int> loads = 0;
    pool->setDecoderSetup([&loads](ps_decoder_s&) { ++loads; });
    pool->prepare();
    ASSERT_TRUE(settlesAt(*pool, 2));
    const QStringList sentences = {
        u"open the window and write a letter to the team"_s,
        u"the meeting moved to thursday afternoon at three"_s,
        u"please send the report before noon tomorrow"_s,
        u"we should check the numbers again next week"_s,
        u"the new version fixes the problem with the printer"_s,
    };
    struct Case {
        const char* name;
        QStringList phrases;
        double pauseSeconds;
        bool loadedAfresh;
    };
    const std::vector<Case> cases = {
        {"sentences with pauses", sentences.mid(0, 3), 0.8, false},
        {"half a minute without a pause", sentences + sentences, 0.15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::vector<qint16> speech = speechSamples(folder, c.phrases, c.pauseSeconds);
        if (c.loadedAfresh) {
            ASSERT_GT(speech.size(), 21u * 16000u) << "the speech is too short";
        }
        const int before = loads;
        recognise(*pool, speech);
        EXPECT_EQ(pool->loadedDecoders(), c.loadedAfresh ? 1u : 2u);
        EXPECT_TRUE(pool->cepstralMean().has_value());
        // The fresh one loads in the background.
        ASSERT_TRUE(settlesAt(*pool, 2));
        EXPECT_EQ(loads, before + (c.loadedAfresh ? 1 : 0));
    }
}

// Quitting never waits for a decoder's load, which the library cannot cut short (seconds, more
// on a loaded machine): the pool stops at once, a lease waiting for a load learns at once that
// none comes, and a load that ends afterwards is freed by its own thread, never set up or handed
// out, and the last one frees the pool.
TEST(PocketSphinxDecoderPoolTest, StopsWithoutWaitingForALoad) {
    std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    QElapsedTimer clock;
    clock.start();
    pool->lease()->decoder();
    const qint64 load_ms = clock.elapsed();
    const auto setups = std::make_shared<std::atomic<int>>(0);
    pool->setDecoderSetup([setups](ps_decoder_s&) { ++*setups; });
    // The decoder loaded, the one loading beside it in the background, and one more whose load
    // starts now.
    std::vector<std::shared_ptr<PocketSphinxDecoderPool::Lease>> leases;
    for (int i = 0; i < 3; ++i) {
        leases.push_back(pool->lease());
    }

    clock.restart();
    pool->stop();
    const qint64 stop_ms = clock.elapsed();
    const int setupsAtStop = *setups;
    EXPECT_LT(stop_ms, load_ms / 2) << "a load takes " << load_ms << " ms here";
    EXPECT_THROW(leases.back()->decoder(), PlatformError);
    EXPECT_THROW(pool->lease()->decoder(), PlatformError);

    const std::weak_ptr<PocketSphinxDecoderPool> watched = pool;
    leases.clear();
    pool.reset();
    ASSERT_TRUE(
        test::spinUntil([&] { return watched.expired(); }, test::scaled(std::chrono::minutes(2))))
        << "the pool was not freed";
    EXPECT_EQ(*setups, setupsAtStop) << "a load that ended after the stop was set up";

    // Just after the start, while the first load cuts the dictionary and the second waits for
    // it: the stop waits for neither.
    std::shared_ptr<PocketSphinxDecoderPool> starting = systemPool();
    const std::weak_ptr<PocketSphinxDecoderPool> watchedStarting = starting;
    starting->prepare();
    clock.restart();
    starting->stop();
    EXPECT_LT(clock.elapsed(), load_ms / 2) << "a load takes " << load_ms << " ms here";
    starting.reset();
    EXPECT_TRUE(test::spinUntil([&] { return watchedStarting.expired(); },
                                test::scaled(std::chrono::minutes(2))))
        << "the stopped pool was not freed";
}

bool knows(ps_decoder_s& decoder, const char* word) {
    char* phones = ps_lookup_word(&decoder, word);
    ckd_free(phones);
    return phones != nullptr;
}

bool hasEspeak() {
    return !QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty();
}

// Leases the pool's decoders of a dictation until both come idle with the current terms (a
// stale one given back is brought in step again).
bool idleInStep(PocketSphinxDecoderPool& pool) {
    return test::spinUntil(
        [&pool] {
            const std::shared_ptr<PocketSphinxDecoderPool::Lease> first = pool.lease();
            const std::shared_ptr<PocketSphinxDecoderPool::Lease> second = pool.lease();
            return pool.vocabulary()->isAppliedTo(&first->decoder()) &&
                   pool.vocabulary()->isAppliedTo(&second->decoder());
        },
        test::scaled(std::chrono::minutes(1)));
}

bool termsAre(const PocketSphinxDecoderPool& pool, const QStringList& terms) {
    return test::spinUntil([&] { return pool.vocabulary()->terms() == terms; },
                           test::scaled(std::chrono::minutes(1)));
}

// Every decoder of the pool ends up with the current terms: the ones loaded after they were
// set, the idle ones when they change, a leased one once it comes back (not before: it may be
// recognising), and one given a recogniser's phrases once it comes back.
TEST(PocketSphinxDecoderPoolTest, DecodersFollowTheVocabulary) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    if (!hasEspeak()) {
        PEMROY_SKIP_UNLESS_CI() << "espeak-ng is not installed (scripts/bootstrap)";
    }
    EXPECT_TRUE(pool->vocabulary()->terms().isEmpty());
    std::atomic<int> loads = 0;
    pool->setDecoderSetup([&loads](ps_decoder_s&) { ++loads; });

    pool->setVocabulary({u"Kubernetes"_s});
    ASSERT_TRUE(termsAre(*pool, {u"Kubernetes"_s}));
    pool->prepare();
    std::shared_ptr<PocketSphinxDecoderPool::Lease> idle = pool->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> inUse = pool->lease();
    EXPECT_TRUE(knows(idle->decoder(), "Kubernetes"));
    EXPECT_TRUE(knows(inUse->decoder(), "Kubernetes"));

    idle->end(true);
    pool->setVocabulary({u"Terraform"_s});
    ASSERT_TRUE(termsAre(*pool, {u"Terraform"_s}));
    EXPECT_TRUE(knows(inUse->decoder(), "Kubernetes"));
    EXPECT_FALSE(knows(inUse->decoder(), "Terraform"));
    inUse->end(true);
    ASSERT_TRUE(idleInStep(*pool));

    const std::shared_ptr<PocketSphinxDecoderPool::Lease> withPhrases = pool->lease();
    PocketSphinxRecognizer::addContextualStrings(*pool, &withPhrases->decoder(), {u"Grafana"_s});
    EXPECT_TRUE(knows(withPhrases->decoder(), "Grafana"));
    EXPECT_TRUE(knows(withPhrases->decoder(), "Terraform"));
    withPhrases->end(true);
    ASSERT_TRUE(idleInStep(*pool));
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> back = pool->lease();
    EXPECT_FALSE(knows(back->decoder(), "Grafana"));
    EXPECT_TRUE(knows(back->decoder(), "Terraform"));
    // A lease that finds the idle decoders being given the terms waits for one.
    EXPECT_EQ(loads, 2) << "a decoder was loaded for the terms";
}

// Quitting never waits for the vocabulary thread either: giving an idle decoder new terms has
// it read its dictionary again (a second or more on a loaded machine, and nothing cuts it
// short). The stop comes while the thread gives the first of the two idle decoders the terms;
// the thread holds the pool, and the last one to let go frees it.
TEST(PocketSphinxDecoderPoolTest, StopsWithoutWaitingForTheVocabularyToBeGiven) {
    std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    pool->prepare();
    ASSERT_TRUE(settlesAt(*pool, 2));
    // How long the two idle decoders take to be given terms of dictionary words (no spelling).
    const QStringList first = {u"orchard"_s, u"harbor"_s, u"lantern"_s};
    QElapsedTimer clock;
    clock.start();
    pool->setVocabulary(first);
    ASSERT_TRUE(termsAre(*pool, first));
    ASSERT_TRUE(idleInStep(*pool));
    const qint64 givenToBoth_ms = clock.elapsed();

    // The thread publishes the terms and takes an idle decoder in one step under the pool's
    // lock: once they are seen, it is giving them.
    const QStringList second = {u"meadow"_s, u"canyon"_s, u"pebble"_s};
    pool->setVocabulary(second);
    ASSERT_TRUE(termsAre(*pool, second));
    clock.restart();
    pool->stop();
    const qint64 stop_ms = clock.elapsed();
    EXPECT_LT(stop_ms, givenToBoth_ms / 4)
        << "giving both decoders the terms takes " << givenToBoth_ms << " ms here";

    const std::weak_ptr<PocketSphinxDecoderPool> watched = pool;
    pool.reset();
    EXPECT_TRUE(
        test::spinUntil([&] { return watched.expired(); }, test::scaled(std::chrono::minutes(2))));
}

// After an idle spell the pool keeps one decoder; terms changed meanwhile reach the one kept,
// and the second, loaded again at the next dictation, hears them as it arrives.
TEST(PocketSphinxDecoderPoolTest, ADecoderLoadedAtThePressHearsTheVocabulary) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool(std::chrono::seconds(1));
    if (!pool->hasModel()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    if (!hasEspeak()) {
        PEMROY_SKIP_UNLESS_CI() << "espeak-ng is not installed (scripts/bootstrap)";
    }
    pool->setVocabulary({u"Kubernetes"_s});
    pool->prepare();
    ASSERT_TRUE(settlesAt(*pool, 2));
    ASSERT_TRUE(settlesAt(*pool, 1));
    pool->setVocabulary({u"Terraform"_s});
    ASSERT_TRUE(termsAre(*pool, {u"Terraform"_s}));

    const std::shared_ptr<PocketSphinxDecoderPool::Lease> live = pool->lease();
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> whole = pool->lease();
    for (ps_decoder_s* decoder : {&live->decoder(), &whole->decoder()}) {
        EXPECT_TRUE(knows(*decoder, "Terraform"));
        EXPECT_FALSE(knows(*decoder, "Kubernetes"));
    }
}

} // namespace
} // namespace pemroy
