#include "platform/interface/platform_error.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_recognizer.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/vocabulary_decoder_terms.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>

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

bool knows(const PocketSphinxDecoderPool::Decoder& decoder, const char* word) {
    char* phones = ps_lookup_word(decoder.get(), word);
    ckd_free(phones);
    return phones != nullptr;
}

// Whether `done` comes true within a minute (a busy machine loads decoders slowly).
template <typename Done> bool eventually(Done done) {
    const QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Every decoder of the pool ends up with the current terms: the one loaded after they were
// set, the idle ones when they change, the one in use once it comes back (not before: it may be
// recognising), and one given a recogniser's phrases once it comes back.
TEST(PocketSphinxDecoderPoolTest, DecodersFollowTheVocabulary) {
    PocketSphinxDecoderPool pool(PocketSphinxSpeechEngine::defaultModelDirectory());
    if (!pool.hasModel()) {
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed";
    }
    if (QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty()) {
        GTEST_SKIP() << "espeak-ng is not installed (scripts/bootstrap)";
    }
    const auto termsAre = [&pool](const QStringList& terms) {
        return [&pool, terms] { return pool.vocabulary()->terms() == terms; };
    };
    // Taken and given back until the decoders idle in step (a stale one given back is brought
    // in step again).
    const auto idleInStep = [&pool] {
        PocketSphinxDecoderPool::Decoder first = pool.take();
        PocketSphinxDecoderPool::Decoder second = pool.take();
        const bool inStep = pool.vocabulary()->isAppliedTo(first.get()) &&
                            pool.vocabulary()->isAppliedTo(second.get());
        pool.giveBack(std::move(first));
        pool.giveBack(std::move(second));
        return inStep;
    };
    EXPECT_TRUE(pool.vocabulary()->terms().isEmpty());

    pool.setVocabulary({u"Kubernetes"_s});
    ASSERT_TRUE(eventually(termsAre({u"Kubernetes"_s})));
    pool.prepare();
    PocketSphinxDecoderPool::Decoder idle = pool.take();
    PocketSphinxDecoderPool::Decoder inUse = pool.take();
    EXPECT_TRUE(knows(idle, "Kubernetes"));
    EXPECT_TRUE(knows(inUse, "Kubernetes"));

    pool.giveBack(std::move(idle));
    pool.setVocabulary({u"Terraform"_s});
    ASSERT_TRUE(eventually(termsAre({u"Terraform"_s})));
    EXPECT_TRUE(knows(inUse, "Kubernetes"));
    EXPECT_FALSE(knows(inUse, "Terraform"));
    pool.giveBack(std::move(inUse));
    ASSERT_TRUE(eventually(idleInStep));

    PocketSphinxDecoderPool::Decoder withPhrases = pool.take();
    PocketSphinxRecognizer::addContextualStrings(pool, withPhrases.get(), {u"Grafana"_s});
    EXPECT_TRUE(knows(withPhrases, "Grafana"));
    EXPECT_TRUE(knows(withPhrases, "Terraform"));
    pool.giveBack(std::move(withPhrases));
    ASSERT_TRUE(eventually(idleInStep));
    PocketSphinxDecoderPool::Decoder back = pool.take();
    EXPECT_FALSE(knows(back, "Grafana"));
    EXPECT_TRUE(knows(back, "Terraform"));
}

} // namespace
} // namespace pemroy
