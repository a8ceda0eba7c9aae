#include "platform/interface/platform_error.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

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

// Decoders come from a pool the engine prepares in the background: one claimed while it is
// still loading, a second loaded beside it for a recogniser running at the same time (every
// dictation runs two), both kept for the next dictation's pair.
TEST(PocketSphinxDecoderPoolTest, PreparedAndConcurrentDecodersAllWork) {
    PocketSphinxDecoderPool missing(QTemporaryDir().path());
    missing.prepare();
    EXPECT_THROW(missing.take(), PlatformError);

    PocketSphinxDecoderPool pool(PocketSphinxSpeechEngine::defaultModelDirectory());
    if (!pool.hasModel()) {
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
    }
    pool.prepare();
    pool.prepare(); // one load at a time
    PocketSphinxDecoderPool::Decoder prepared = pool.take();
    PocketSphinxDecoderPool::Decoder beside = pool.take();
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(beside);
    EXPECT_NE(prepared.get(), beside.get());
    const std::set<ps_decoder_s*> kept{prepared.get(), beside.get()};
    pool.giveBack(std::move(prepared));
    pool.giveBack(std::move(beside));
    pool.prepare(); // decoders are idle: nothing to load
    PocketSphinxDecoderPool::Decoder live = pool.take();
    PocketSphinxDecoderPool::Decoder whole = pool.take();
    EXPECT_EQ((std::set<ps_decoder_s*>{live.get(), whole.get()}), kept);
}

} // namespace
} // namespace pemroy
