#include "platform/interface/platform_error.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_recognizer.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/wav_file_reader.h"

#include "support/event_loop_spin.h"
#include "support/synthesized_speech.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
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
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed in "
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
                           std::chrono::minutes(2));
}

// A dictation runs two recognisers at once, so the pool prepares two in the background before
// the first press, and both are handed out without a load of their own and kept for the next
// dictation's pair.
TEST(PocketSphinxDecoderPoolTest, PreparesTheDecodersOfADictationAndKeepsThem) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool();
    if (!pool->hasModel()) {
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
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
    ASSERT_TRUE(
        test::spinUntil([&] { return pool->idleDecoders() == 2; }, std::chrono::minutes(2)));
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
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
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

// Holds every load that passes through its setup until let go, so that a test sees what runs
// while a decoder loads. Shared with the setup, which the pool keeps.
class HeldLoads {
public:
    static PocketSphinxDecoderPool::DecoderSetup setupOf(std::shared_ptr<HeldLoads> held) {
        return [held](ps_decoder_s&) {
            std::unique_lock lock(held->mutex_);
            ++held->started_;
            held->changed_.wait(lock, [&] { return held->released_; });
        };
    }
    int started() const {
        const std::lock_guard lock(mutex_);
        return started_;
    }
    void release() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0;
    bool released_ = false;
};

// Lets the held loads go when the test ends, before the pool waits for them.
struct ReleaseAtEnd {
    std::shared_ptr<HeldLoads> held;
    ~ReleaseAtEnd() { held->release(); }
};

// Starts a prepared recogniser and gives it the whole file, as a recording would.
void startAndFeed(PocketSphinxRecognizer& recognizer, const QString& path) {
    QCoro::Task<void> starting = recognizer.start();
    if (!test::spinUntilReady(starting)) {
        throw std::runtime_error("the recogniser did not start");
    }
    test::resultOf(starting);
    WavFileReader file(path);
    while (file.framePosition() < file.length()) {
        recognizer.appendInput(file.read(4096));
    }
}

// The text of the next final result; none when the results end first.
QString nextFinalText(PocketSphinxRecognizer& recognizer) {
    while (true) {
        QCoro::Task<std::optional<SpeechRecognitionResult>> next = recognizer.nextResult();
        if (!test::spinUntil([&] { return next.isReady(); }, std::chrono::minutes(2))) {
            throw std::runtime_error("no result came");
        }
        const std::optional<SpeechRecognitionResult> result = test::resultOf(next);
        if (!result || result->isFinal) {
            return result ? result->text.plainText() : QString();
        }
    }
}

// Ends the input and returns the text of the final results not read yet.
QString finishedText(PocketSphinxRecognizer& recognizer) {
    recognizer.endInput();
    QCoro::Task<void> finishing = recognizer.finalizeAndFinishThroughEndOfInput();
    if (!test::spinUntil([&] { return finishing.isReady(); }, std::chrono::minutes(2))) {
        throw std::runtime_error("the recognition did not finish");
    }
    test::resultOf(finishing);
    QString text;
    for (QString final = nextFinalText(recognizer); !final.isEmpty();
         final = nextFinalText(recognizer)) {
        text += final;
    }
    return text;
}

// The first dictation after the spare decoder was given back waits for no load: its live
// recognition hears the speech on the decoder kept while the pass's decoder is still loading,
// and that load began at the press (when the recognisers were made), not when the pass first
// had audio. The pass, once loaded, hears the whole backlog.
TEST(PocketSphinxDecoderPoolTest, ADictationAfterTheSpareWasGivenBackWaitsOnlyForItsOwnLoad) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool = systemPool(std::chrono::seconds(1));
    if (!pool->hasModel()) {
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
    }
    const QTemporaryDir dir;
    const QString speech =
        test::synthesizeSpeech(dir.path(), {u"open the window and write a letter"_s}, 0.8);
    pool->prepare();
    ASSERT_TRUE(settlesAt(*pool, 2));
    ASSERT_TRUE(test::spinUntil([&] { return pool->loadedDecoders() < 2; }))
        << "the spare decoder was not given back";

    const auto held = std::make_shared<HeldLoads>();
    const ReleaseAtEnd releaseAtEnd{held};
    pool->setDecoderSetup(HeldLoads::setupOf(held));
    SpeechRecognizerConfiguration configuration;
    configuration.locale = u"en-US"_s;
    PocketSphinxRecognizer live(*pool, configuration);
    PocketSphinxRecognizer pass(*pool, configuration);
    EXPECT_TRUE(test::spinUntil([&] { return held->started() == 1; }))
        << "the pass's decoder did not start loading at the press";

    const PcmFormat format = PocketSphinxRecognizer::decoderFormat();
    QCoro::Task<void> livePreparing = live.prepareToAnalyze(format);
    QCoro::Task<void> passPreparing = pass.prepareToAnalyze(format);
    ASSERT_TRUE(test::spinUntilReady(livePreparing)) << "the live recognition waited for a load";
    test::resultOf(livePreparing);
    startAndFeed(live, speech);
    // The speech ends in a pause: its words come while the key is still held.
    QString liveText = nextFinalText(live);
    EXPECT_FALSE(liveText.trimmed().isEmpty());
    EXPECT_FALSE(passPreparing.isReady()) << "the pass was prepared before its decoder loaded";

    held->release();
    ASSERT_TRUE(test::spinUntil([&] { return passPreparing.isReady(); }, std::chrono::minutes(2)));
    test::resultOf(passPreparing);
    startAndFeed(pass, speech);
    liveText += finishedText(live);
    // Two fresh decoders, the same audio: the same words.
    EXPECT_EQ(finishedText(pass).toStdString(), liveText.toStdString());
    EXPECT_EQ(held->started(), 1) << "a decoder was loaded that nobody needed";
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
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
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

} // namespace
} // namespace pemroy
