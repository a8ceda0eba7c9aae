/*
 * Tests SpeechModelStepViewModel by itself, without the surrounding onboarding view model: how it
 * picks the language, what a check reports and how a download ends. The language comes from the
 * stored setting and the preferred languages, both changed through the simulated platform. Checks
 * are awaited as tasks, while download() returns nothing to wait for, so tests let the event loop
 * run and then steer the simulated download through its handle. One test puts the PocketSphinx
 * engine in place of the simulated one.
 */
#include "core/onboarding/speech_model_step_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/onboarding/onboarding_test_rig.h"
#include "platform/interface/url_error.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/async/cancellation_error.h"
#include "support/skip_unless_ci.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::OnboardingRig;

class SpeechModelStepTest : public ::testing::Test {
protected:
    // Built on first use over the rig's services and then kept, so rows of a table share one step
    // unless a test resets it.
    SpeechModelStepViewModel& step() {
        if (!step_) {
            step_ = std::make_unique<SpeechModelStepViewModel>(
                rig_.speechModels, rig_.settings, rig_.localizer, *rig_.platformScope->languages);
        }
        return *step_;
    }
    // Waits until the check has answered. A failed ASSERT_TRUE leaves only this helper, and the
    // calling test goes on with the failure recorded.
    void refresh() {
        QCoro::Task<void> check = step().refresh();
        ASSERT_TRUE(test::spinUntilReady(check));
    }
    // A download the test drives, with the model offered but missing.
    std::shared_ptr<SimSpeechModelDownload> startDownload() {
        simSpeechEngine().setInstalledLocales({});
        refresh();
        step().download();
        // The press only starts a task; these passes let it reach the engine, which then has a
        // download to hand out. Callers assert that the result is not null before they use it.
        OnboardingRig::settle();
        return simSpeechEngine().latestDownload();
    }

    // Declared before step_ and so destroyed after it, since the step works on the rig's services.
    OnboardingRig rig_;
    std::unique_ptr<SpeechModelStepViewModel> step_;
};

TEST_F(SpeechModelStepTest, WorksOnTheStoredLanguageResolvedAgainstThePreferredOnes) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QStringList preferred;
        QString locale;
        QString label;
    };
    // The expected locale is the stored one when it is known. Otherwise, with no value, "system"
    // or an unknown one such as xx-YY, the preferred languages decide: zh-Hant-TW becomes zh-TW,
    // and fr-FR with de-DE, neither of them offered, falls back to en-US.
    const Case cases[] = {
        {"automatic, Japanese preferred", std::nullopt, {"ja-JP", "en-US"}, "ja-JP", "日本語"},
        {"automatic, none of the six", std::nullopt, {"fr-FR", "de-DE"}, "en-US", "English (US)"},
        {"automatic, Traditional Chinese", u"system"_s, {"zh-Hant-TW"}, "zh-TW", "繁體中文"},
        {"an unknown stored value", u"xx-YY"_s, {"ko-KR"}, "ko-KR", "한국어"},
        {"explicit Spanish", u"es-ES"_s, {"ja-JP"}, "es-ES", "Español (España)"},
    };
    // One step serves all the rows, so the language must be worked out at each call and not kept
    // from construction.
    for (const Case& c : cases) {
        simLanguages().setPreferredLanguages(c.preferred);
        if (c.stored) {
            rig_.platformScope->defaults->setString(settings_keys::sttLocale, *c.stored);
        } else {
            // Removing the key is a case of its own, different from a stored "system", though both
            // mean automatic.
            rig_.platformScope->defaults->remove(settings_keys::sttLocale);
        }
        EXPECT_EQ(step().speechLocale().identifier(), c.locale) << c.name;
        EXPECT_EQ(step().localeLabel(), c.label) << c.name;
    }
}

TEST_F(SpeechModelStepTest, ACheckSetsTheAvailabilityAndAReadyModelClearsSkipAndMessage) {
    struct Case {
        const char* name;
        QString stored;
        QStringList installed;
        SpeechModelAvailability expected;
    };
    const Case cases[] = {
        {"installed", u"en-US"_s, {"en-US"}, SpeechModelAvailability::ready},
        {"offered, missing", u"en-US"_s, {}, SpeechModelAvailability::needsDownload},
        {"not offered", u"ja-JP"_s, {}, SpeechModelAvailability::unsupportedLocale},
    };
    for (const Case& c : cases) {
        rig_.platformScope->defaults->setString(settings_keys::sttLocale, c.stored);
        simSpeechEngine().setInstalledLocales(c.installed);
        // Skipped before each check: only a ready model may take the skip back, as the other two
        // results still leave the user without a model.
        step().setSkippedByUser(true);
        refresh();
        EXPECT_EQ(step().availability(), c.expected) << c.name;
        EXPECT_FALSE(step().isChecking()) << c.name;
        EXPECT_EQ(step().skippedByUser(), c.expected != SpeechModelAvailability::ready) << c.name;
    }
}

TEST_F(SpeechModelStepTest, TheRealEngineHasEnglishReadyAndNoJapanese) {
    PocketSphinxSpeechEngine engine;
    // The result depends on the model installed on this machine, so the test has to find it before
    // it can expect English to be ready.
    if (!engine.isModelPresent()) {
        PEMROY_SKIP_UNLESS_CI() << "the package pocketsphinx-en-us is not installed";
    }
    // Only the engine is replaced; settings, texts and languages still come from the rig, which
    // lets the loop switch the language in the simulated defaults.
    const SpeechModelManager manager(engine);
    SpeechModelStepViewModel realStep(manager, rig_.settings, rig_.localizer,
                                      *rig_.platformScope->languages);
    for (const auto& [stored, expected] :
         {std::pair{u"en-US"_s, SpeechModelAvailability::ready},
          std::pair{u"ja-JP"_s, SpeechModelAvailability::unsupportedLocale}}) {
        rig_.platformScope->defaults->setString(settings_keys::sttLocale, stored);
        QCoro::Task<void> check = realStep.refresh();
        ASSERT_TRUE(test::spinUntilReady(check));
        EXPECT_EQ(realStep.availability(), expected) << stored.toStdString();
    }
}

TEST_F(SpeechModelStepTest, ADownloadReportsProgressAndEndsReady) {
    rig_.platformScope->defaults->setString(settings_keys::sttLocale, u"en-US"_s);
    const std::shared_ptr<SimSpeechModelDownload> download = startDownload();
    ASSERT_NE(download, nullptr);
    EXPECT_TRUE(step().isDownloading());
    // A second press while it runs starts nothing.
    step().download();
    OnboardingRig::settle();
    // The count stays at 1, so the second press was dropped and not queued behind the first.
    EXPECT_EQ(simSpeechEngine().installationRequestCount(), 1);

    download->setFractionCompleted(0.5);
    // Progress reaches the step through the event loop. The exact comparison is sound because 0.5
    // has an exact binary form.
    ASSERT_TRUE(test::spinUntil([&] { return step().downloadProgress() == 0.5; }));
    download->complete();
    // The step leaves its downloading state by itself and reports ready without a refresh() from
    // the test.
    ASSERT_TRUE(test::spinUntil([&] { return !step().isDownloading(); }));
    EXPECT_EQ(step().availability(), SpeechModelAvailability::ready);
    EXPECT_EQ(step().downloadProgress(), std::nullopt);
    EXPECT_EQ(step().errorMessage(), std::nullopt);
}

TEST_F(SpeechModelStepTest, AFailedDownloadSaysWhyAndAPressAgainClearsTheMessage) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* key;
    };
    // A UrlError with code -1009 has its own text. Any other failure shown here gets the general
    // one, in which the error's own words, "disk full", do not appear.
    const Case cases[] = {
        {"offline", std::make_exception_ptr(UrlError(-1009, u"offline"_s)),
         "onboarding.speechModel.error.offline"},
        {"other", std::make_exception_ptr(PlatformError(u"disk full"_s)),
         "onboarding.speechModel.error.generic"},
    };
    for (const Case& c : cases) {
        const std::shared_ptr<SimSpeechModelDownload> download = startDownload();
        ASSERT_NE(download, nullptr) << c.name;
        download->fail(c.error);
        ASSERT_TRUE(test::spinUntil([&] { return !step().isDownloading(); })) << c.name;
        EXPECT_EQ(step().errorMessage(), test::text(QString::fromLatin1(c.key))) << c.name;
        EXPECT_EQ(step().availability(), SpeechModelAvailability::needsDownload) << c.name;
        EXPECT_EQ(step().downloadProgress(), std::nullopt) << c.name;
        step().download();
        // Checked before the event loop runs: the press itself clears the old message, not the
        // later start of the download.
        EXPECT_EQ(step().errorMessage(), std::nullopt) << c.name;
        OnboardingRig::settle();
        // Ends the second download too, because a press during a running one is ignored and the
        // next row would get no download of its own.
        simSpeechEngine().latestDownload()->fail(c.error);
        ASSERT_TRUE(test::spinUntil([&] { return !step().isDownloading(); })) << c.name;
    }
}

TEST_F(SpeechModelStepTest, ACancelledDownloadGivesTheControlsBackWithoutAMessage) {
    const std::shared_ptr<SimSpeechModelDownload> download = startDownload();
    ASSERT_NE(download, nullptr);
    download->setFractionCompleted(0.3);
    ASSERT_TRUE(test::spinUntil([&] { return step().downloadProgress().has_value(); }));
    // A cancellation arrives the same way as a failure, but it must leave no message.
    download->fail(std::make_exception_ptr(CancellationError()));
    ASSERT_TRUE(test::spinUntil([&] { return !step().isDownloading(); }));
    EXPECT_EQ(step().downloadProgress(), std::nullopt);
    EXPECT_EQ(step().errorMessage(), std::nullopt);
    // The step is no dead end: a new download starts.
    step().download();
    OnboardingRig::settle();
    EXPECT_EQ(simSpeechEngine().installationRequestCount(), 2);
}

TEST_F(SpeechModelStepTest, ADownloadOutlivesTheStepWithoutTouchingIt) {
    const std::shared_ptr<SimSpeechModelDownload> download = startDownload();
    ASSERT_NE(download, nullptr);
    // From here the download is held by the test's pointer while its progress and completion
    // arrive with no step to receive them.
    step_.reset();
    download->setFractionCompleted(0.7);
    OnboardingRig::settle();
    download->complete();
    ASSERT_TRUE(
        test::spinUntil([] { return simSpeechEngine().installedLocales().contains(u"en-US"_s); }));
    // Further passes after the installation, so that anything still queued for the destroyed step
    // would run within this test.
    OnboardingRig::settle();
}

} // namespace
} // namespace pemroy
