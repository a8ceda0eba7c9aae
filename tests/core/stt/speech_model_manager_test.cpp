/*
 * Checks how SpeechModelManager judges, installs and reports on speech models, and how failed
 * downloads are classified and worded. The manager runs against the simulated engine, whose locale
 * lists, errors and downloads the tests control. Its calls are coroutines, so a test spins the
 * event loop until the task is ready and then takes the result, which also rethrows an error.
 * Download tests steer the simulated download from outside and read the fractions collected by the
 * progress callback.
 */
#include "core/stt/speech_model_download_failure.h"
#include "core/stt/speech_model_manager.h"
#include "platform/interface/url_error.h"
#include "platform/sim/sim_speech_engine.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::resultOf;
using test::spinUntil;
using test::spinUntilReady;

// Works on whatever platform is installed at the time of the call, so the ScopedPlatform and its
// locale lists must be in place first. The manager is a temporary that ends with its statement,
// before the spin, so the task has to get by without it.
SpeechModelAvailability availabilityOf(const QString& locale) {
    QCoro::Task<SpeechModelAvailability> task =
        SpeechModelManager(*platform().speechEngine).availability(Locale(locale));
    // EXPECT, since ASSERT_TRUE returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_TRUE(spinUntilReady(task));
    return resultOf(task);
}

// Being installed counts for availability only if the locale is also offered, while isInstalled()
// answers from the installed list alone. The fr-FR row separates the two: installed but not
// offered gives unsupportedLocale together with true. en-GB does not borrow en-US, although the
// language is the same.
TEST(SpeechModelManagerTest, AvailabilityMatchesExactIdentifiers) {
    struct Case {
        const char* name;
        QStringList supported;
        QStringList installed;
        QString locale;
        SpeechModelAvailability expected;
        bool installedAnswer;
    };
    const std::vector<Case> cases = {
        {"offered and installed",
         {u"en-US"_s, u"ja-JP"_s},
         {u"ja-JP"_s},
         u"ja-JP"_s,
         SpeechModelAvailability::ready,
         true},
        {"offered, not installed",
         {u"en-US"_s, u"ja-JP"_s},
         {u"en-US"_s},
         u"ja-JP"_s,
         SpeechModelAvailability::needsDownload,
         false},
        {"installed but no longer offered",
         {u"en-US"_s},
         {u"fr-FR"_s},
         u"fr-FR"_s,
         SpeechModelAvailability::unsupportedLocale,
         true},
        {"no fallback to another region",
         {u"en-US"_s},
         {u"en-US"_s},
         u"en-GB"_s,
         SpeechModelAvailability::unsupportedLocale,
         false},
        {"nothing offered", {}, {}, u"en-US"_s, SpeechModelAvailability::unsupportedLocale, false},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        simSpeechEngine().setSupportedLocales(c.supported);
        simSpeechEngine().setInstalledLocales(c.installed);
        EXPECT_EQ(availabilityOf(c.locale), c.expected) << c.name;
        QCoro::Task<bool> installed =
            SpeechModelManager(*platform->speechEngine).isInstalled(Locale(c.locale));
        ASSERT_TRUE(spinUntilReady(installed)) << c.name;
        EXPECT_EQ(resultOf(installed), c.installedAnswer) << c.name;
    }
}

// There are two ways to succeed without a download: the model is installed already, or the engine
// is asked and has nothing to install. In both the callback stays silent, so a caller cannot count
// on a closing 1.0 after every successful install.
TEST(SpeechModelManagerTest, InstallingWithoutDownloadReportsNothing) {
    struct Case {
        const char* name;
        bool installed;
        bool nothingToInstall;
        int expectedRequests;
    };
    const std::vector<Case> cases = {
        {"model already installed", true, false, 0},
        {"inventory finds nothing to install", false, true, 1},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        simSpeechEngine().setInstalledLocales(c.installed ? QStringList{u"en-US"_s}
                                                          : QStringList{});
        simSpeechEngine().setNothingToInstall(c.nothingToInstall);
        QList<double> reports;
        QCoro::Task<void> task = SpeechModelManager(*platform->speechEngine)
                                     .installModel(Locale(u"en-US"_s), [&reports](double fraction) {
                                         reports.append(fraction);
                                     });
        ASSERT_TRUE(spinUntilReady(task)) << c.name;
        EXPECT_NO_THROW(resultOf(task)) << c.name;
        EXPECT_TRUE(reports.isEmpty()) << c.name;
        // The request count tells the two paths apart, as they otherwise look the same: an
        // installed model ends the call before the engine is asked (0), the other path asks once
        // (1).
        EXPECT_EQ(simSpeechEngine().installationRequestCount(), c.expectedRequests) << c.name;
    }
}

TEST(SpeechModelManagerTest, RequestErrorIsRethrownUnchanged) {
    const test::ScopedPlatform platform;
    simSpeechEngine().setInstalledLocales({});
    simSpeechEngine().setInstallationRequestError(
        std::make_exception_ptr(UrlError(-1009, u"offline"_s)));
    bool called = false;
    QCoro::Task<void> task =
        SpeechModelManager(*platform->speechEngine).installModel(Locale(u"en-US"_s), [&](double) {
            called = true;
        });
    ASSERT_TRUE(spinUntilReady(task));
    // Caught by hand rather than with EXPECT_THROW so that the code can be compared too. An error
    // of another type passes this handler and fails the test.
    try {
        resultOf(task);
        FAIL() << "installation succeeded";
    } catch (const UrlError& error) {
        EXPECT_EQ(error.code(), -1009);
    }
    // An error while asking for the installation comes before the first report, so not even 0.0
    // goes out.
    EXPECT_FALSE(called);
}

TEST(SpeechModelManagerTest, DownloadReportsPolledProgressThenOneFinalValue) {
    const test::ScopedPlatform platform;
    simSpeechEngine().setInstalledLocales({});
    QList<double> reports;
    QCoro::Task<void> task = SpeechModelManager(*platform->speechEngine)
                                 .installModel(Locale(u"en-US"_s), [&reports](double fraction) {
                                     reports.append(fraction);
                                 });
    // Fetched without spinning: a QCoro task starts running at once, and it must have reached the
    // download before installModel() returns.
    const std::shared_ptr<SimSpeechModelDownload> download = simSpeechEngine().latestDownload();
    ASSERT_TRUE(download);
    // The first report goes out at once, before any wait.
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first(), 0.0);

    // Progress is polled, so each value is held until it has been reported; setting 0.8 straight
    // after 0.4 could hide 0.4 between two polls.
    download->setFractionCompleted(0.4);
    ASSERT_TRUE(spinUntil([&] { return reports.last() == 0.4; }));
    download->setFractionCompleted(0.8);
    ASSERT_TRUE(spinUntil([&] { return reports.last() == 0.8; }));
    download->complete();
    ASSERT_TRUE(spinUntilReady(task));
    EXPECT_NO_THROW(resultOf(task));
    EXPECT_EQ(reports.last(), 1.0);

    // Longer than a polling interval: a poll under way must not report after the final value.
    const qsizetype countAtEnd = reports.size();
    // A condition that stays false turns spinUntil() into a timed wait that keeps the event loop
    // running, and its false result is expected.
    spinUntil([] { return false; }, std::chrono::milliseconds(450));
    EXPECT_EQ(reports.size(), countAtEnd);
    // 1.0 must come exactly once, but is_sorted() accepts equal neighbours, so polls that repeat
    // 0.4 or 0.8 are allowed.
    EXPECT_EQ(reports.count(1.0), 1);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_TRUE(simSpeechEngine().installedLocales().contains(u"en-US"_s));
}

TEST(SpeechModelManagerTest, FailedDownloadRethrowsWithoutFinalReport) {
    const test::ScopedPlatform platform;
    simSpeechEngine().setInstalledLocales({});
    QList<double> reports;
    QCoro::Task<void> task = SpeechModelManager(*platform->speechEngine)
                                 .installModel(Locale(u"en-US"_s), [&reports](double fraction) {
                                     reports.append(fraction);
                                 });
    const std::shared_ptr<SimSpeechModelDownload> download = simSpeechEngine().latestDownload();
    ASSERT_TRUE(download);
    download->setFractionCompleted(0.5);
    // The download fails only after a poll has been seen, so the error strikes while progress is
    // being reported. last() needs a non-empty list, which the immediate first report provides.
    ASSERT_TRUE(spinUntil([&] { return reports.last() == 0.5; }));
    download->fail(std::make_exception_ptr(UrlError(-1001, u"timed out"_s)));
    ASSERT_TRUE(spinUntilReady(task));

    std::exception_ptr error;
    try {
        resultOf(task);
    } catch (...) {
        error = std::current_exception();
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(classifySpeechModelDownloadFailure(error), SpeechModelDownloadFailure::offline);
    // Gives a late poll or a stray final report time to show up before the absence of 1.0 is
    // checked.
    spinUntil([] { return false; }, std::chrono::milliseconds(450));
    EXPECT_FALSE(reports.contains(1.0));
    EXPECT_FALSE(simSpeechEngine().installedLocales().contains(u"en-US"_s));
}

// A UrlError counts as offline only for certain codes: -999 and -1100 stay generic, as do the
// other exception types. The null row matters because std::rethrow_exception() must not be given a
// null pointer, so the classifier has to deal with null by itself.
TEST(SpeechModelDownloadFailureTest, ClassifiesNetworkCodesAsOffline) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        SpeechModelDownloadFailure expected;
    };
    std::vector<Case> cases = {
        {"cancelled transfer", std::make_exception_ptr(UrlError(-999, u""_s)),
         SpeechModelDownloadFailure::generic},
        {"other network code", std::make_exception_ptr(UrlError(-1100, u""_s)),
         SpeechModelDownloadFailure::generic},
        {"platform error", std::make_exception_ptr(PlatformError(u"disk full"_s)),
         SpeechModelDownloadFailure::generic},
        {"any other error", std::make_exception_ptr(std::runtime_error("x")),
         SpeechModelDownloadFailure::generic},
        {"no error", nullptr, SpeechModelDownloadFailure::generic},
    };
    for (const int code : {-1009, -1005, -1001, -1020, -1018, -1004, -1003, -1006}) {
        cases.push_back({"offline code", std::make_exception_ptr(UrlError(code, u""_s)),
                         SpeechModelDownloadFailure::offline});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(classifySpeechModelDownloadFailure(c.error), c.expected) << c.name;
    }
}

TEST(SpeechModelAvailabilityTest, GuidanceAndFailureTexts) {
    const test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    EXPECT_EQ(guidanceMessage(localizer, SpeechModelAvailability::ready, u"日本語"_s,
                              DisplayLanguage::japanese),
              u"日本語モデルはインストール済みです。録音を開始できます。"_s);
    EXPECT_EQ(guidanceMessage(localizer, SpeechModelAvailability::needsDownload, u"English (US)"_s,
                              DisplayLanguage::japanese),
              u"English (US)モデルが端末にありません。ダウンロードすると録音を開始できるように"
              u"なります。"_s);
    for (const DisplayLanguage language : allDisplayLanguages()) {
        const QString ready =
            guidanceMessage(localizer, SpeechModelAvailability::ready, u"Label"_s, language);
        // The label must have replaced the %@ placeholder: present in the text, with no
        // placeholder left over.
        EXPECT_TRUE(ready.contains(u"Label"_s)) << qPrintable(toRaw(language));
        EXPECT_FALSE(ready.contains(u"%@"_s)) << qPrintable(toRaw(language));
        // Two different labels giving the same text show that the unsupported message leaves the
        // label out.
        EXPECT_EQ(guidanceMessage(localizer, SpeechModelAvailability::unsupportedLocale, u"A"_s,
                                  language),
                  guidanceMessage(localizer, SpeechModelAvailability::unsupportedLocale, u"B"_s,
                                  language))
            << qPrintable(toRaw(language));
        EXPECT_NE(message(localizer, SpeechModelDownloadFailure::offline, language),
                  message(localizer, SpeechModelDownloadFailure::generic, language))
            << qPrintable(toRaw(language));
    }
    EXPECT_EQ(message(localizer, SpeechModelDownloadFailure::generic, DisplayLanguage::japanese),
              u"モデルを用意できませんでした。パッケージ pocketsphinx-en-us をインストールしてから"
              u"（例: sudo apt install pocketsphinx-en-us）再試行してください。"_s);
    EXPECT_NE(message(localizer, SpeechModelDownloadFailure::generic, DisplayLanguage::english),
              message(localizer, SpeechModelDownloadFailure::generic, DisplayLanguage::japanese));
}

} // namespace
} // namespace pemroy
