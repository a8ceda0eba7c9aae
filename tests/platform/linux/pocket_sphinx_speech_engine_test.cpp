#include "platform/interface/platform_error.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"

#include "support/event_loop_spin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
