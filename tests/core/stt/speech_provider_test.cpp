/*
 * Exercises the provider that turns a requested language and options into a speech session and
 * that transcribes whole WAV files. A request becomes a locale identifier, is matched against the
 * locales the engine offers, and ends in a recogniser whose configuration and inputs the simulated
 * engine keeps for inspection. Tests set up languages, locales and scripted results before
 * starting a task, because the task begins to run at once. File tests write a short WAV into the
 * platform's directory and compare what was fed, returned or thrown.
 */
#include "core/stt/speech_provider.h"

#include "platform/sim/sim_speech_engine.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_writer.h"
#include "speech_session_test_support.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::errorOf;
using test::resultOf;
using test::resultOfText;
using test::spinUntilReady;

// A provider over the installed platform's speech engine and languages.
struct ProviderOverPlatform {
    // Declared before the provider, whose initialiser uses it: members are initialised in
    // declaration order.
    Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    SpeechProvider provider{*platform().speechEngine, *platform().languages, localizer};
};

// Writes a mono 16 kHz file of constant samples and returns the path, so the call can stand in an
// expression. With 0 frames the append is skipped and the file is closed without audio. Closing
// comes before the return so that readers get a finished file.
QString writeWav(const QString& path, qint64 frames) {
    WavFileWriter writer(path, 16000, 1);
    if (frames > 0) {
        const std::vector<qint16> samples(size_t(frames), 300);
        writer.append(PcmBuffer::fromInt16(samples.data(), frames, 1, 16000));
    }
    writer.close();
    return path;
}

// Five short codes gain a region; no language and "system" both give no identifier. The match is
// exact and case-sensitive, so "EN" passes through, as do codes without a mapping such as "fr".
TEST(SpeechProviderTest, LocaleIdentifiersOfShortCodes) {
    struct Case {
        std::optional<QString> language;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt}, {u"system"_s, std::nullopt}, {u"ja"_s, u"ja-JP"_s},
        {u"en"_s, u"en-US"_s},        {u"zh"_s, u"zh-CN"_s},       {u"ko"_s, u"ko-KR"_s},
        {u"es"_s, u"es-ES"_s},        {u"zh-TW"_s, u"zh-TW"_s},    {u"EN"_s, u"EN"_s},
        {u"fr"_s, u"fr"_s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeechProvider::localeIdentifier(c.language), c.expected)
            << qPrintable(c.language.value_or(u"<absent>"_s));
    }
}

TEST(SpeechProviderTest, ResolvesRequestedLanguagesAgainstTheOfferedLocales) {
    struct Case {
        std::optional<QString> language;
        QString expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, u"ja-JP"_s}, {u"system"_s, u"ja-JP"_s}, {u"ja"_s, u"ja-JP"_s},
        {u"ja-JP"_s, u"ja-JP"_s},   {u"zh-TW"_s, u"zh-TW"_s},  {u"zh-HK"_s, u"zh-TW"_s},
        {u"zh-CN"_s, u"zh-CN"_s},   {u"zh"_s, u"zh-CN"_s},     {u"en-GB"_s, u"en-US"_s},
        {u"fr-FR"_s, u"fr-FR"_s},   {u"ko"_s, u"ko-KR"_s},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        // fr-FR is preferred but not offered, so a request without a language falls to the next
        // preference, ja-JP. An explicit zh-HK gets zh-TW and en-GB gets en-US, but fr-FR has no
        // offered relative and comes back as asked; ko first becomes ko-KR and then does the same.
        simLanguages().setPreferredLanguages({u"fr-FR"_s, u"ja-JP"_s});
        simSpeechEngine().setSupportedLocales({u"en-US"_s, u"ja-JP"_s, u"zh-CN"_s, u"zh-TW"_s});
        const ProviderOverPlatform services;
        QCoro::Task<Locale> task = services.provider.resolvedLocale(c.language);
        ASSERT_TRUE(spinUntilReady(task));
        EXPECT_EQ(resultOf(task).identifier(), c.expected)
            << qPrintable(c.language.value_or(u"<absent>"_s));
    }
}

TEST(SpeechProviderTest, MissingModelStopsBeforeAnySession) {
    const test::ScopedPlatform platform;
    TranscriptionOptions options;
    options.language = u"fr-FR"_s;
    const ProviderOverPlatform services;
    QCoro::Task<std::shared_ptr<SpeechStreamingSession>> task =
        services.provider.makeStreamingSession(options);
    // sttFailureText() returns a fixed note for other errors, so finding fr-FR in the text also
    // proves that the error was sttFailed. The empty list below shows that the check comes before
    // a recogniser is made.
    const QString text = test::sttFailureText(errorOf(task));
    EXPECT_TRUE(text.contains(u"fr-FR"_s)) << qPrintable(text);
    EXPECT_TRUE(simSpeechEngine().recognitions().isEmpty());
}

TEST(SpeechProviderTest, OptionsConfigureTheRecogniser) {
    const test::ScopedPlatform platform;
    struct Case {
        const char* name;
        TranscriptionOptions options;
    };
    // Carries a phrase while its switch stays off, so the phrase must not reach the recogniser.
    TranscriptionOptions plain;
    plain.language = u"en-US"_s;
    plain.contextualStrings = {u"Pemroy"_s};
    TranscriptionOptions other = plain;
    other.prompt = u"terms"_s;
    other.temperature = 0.7;
    other.responseFormat = ResponseFormat::verboseJson;
    TranscriptionOptions everything = plain;
    everything.enableContextualStrings = true;
    everything.enableAlternativeTranscriptions = true;
    everything.enableTranscriptionConfidence = true;
    everything.enableFastResults = true;
    everything.enableAudioTimeRange = true;
    const ProviderOverPlatform services;
    for (const TranscriptionOptions& options : {plain, other, everything}) {
        QCoro::Task<std::shared_ptr<SpeechStreamingSession>> task =
            services.provider.makeStreamingSession(options);
        ASSERT_TRUE(spinUntilReady(task));
        // Ends one session before the next is made; the engine still lists its recogniser
        // afterwards, in the order made.
        QCoro::Task<void> cancel = resultOf(task)->cancel();
        ASSERT_TRUE(spinUntilReady(cancel));
    }
    const QList<std::shared_ptr<SimSpeechRecognition>> made = simSpeechEngine().recognitions();
    ASSERT_EQ(made.size(), 3);
    // Prompt, temperature and response format make no difference; contextual strings count
    // only with their switch on.
    EXPECT_EQ(made[0]->configuration(), made[1]->configuration());
    EXPECT_FALSE(made[0]->contextualStrings());
    EXPECT_EQ(made[2]->configuration(),
              (SpeechRecognizerConfiguration{u"en-US"_s, true, true, true, true}));
    EXPECT_EQ(made[2]->contextualStrings(), QStringList{u"Pemroy"_s});
}

// 10000 frames at 16 kHz last 625 ms and split into 4096 + 4096 + 1808: the last chunk is the
// remainder, with no padding and no empty chunk after it.
TEST(SpeechProviderTest, FilePassFeedsChunksOfAtMost4096Frames) {
    const test::ScopedPlatform platform;
    SimSpeechRecognizerScript script;
    script.results = {resultOfText(u"hello"_s, true, 0.9)};
    simSpeechEngine().setRecognizerScript(script);
    TranscriptionOptions options;
    options.language = u"en"_s;
    const QString path = writeWav(platform.directory() + u"/ten_thousand.wav"_s, 10000);
    const ProviderOverPlatform services;
    QCoro::Task<TranscriptionResult> task = services.provider.transcribeWAV(path, 625, options);
    ASSERT_TRUE(spinUntilReady(task));
    const TranscriptionResult result = resultOf(task);
    EXPECT_EQ(result.text, u"hello"_s);
    EXPECT_EQ(result.durationMs, 625);
    QList<qint64> frames;
    for (const PcmBuffer& input : simSpeechEngine().latestRecognition()->inputs()) {
        frames.append(input.frameCount);
    }
    EXPECT_EQ(frames, (QList<qint64>{4096, 4096, 1808}));
}

TEST(SpeechProviderTest, FilePassFailures) {
    enum class Expect { silentAudio, cancelled, platformError };
    struct Case {
        const char* name;
        qint64 frames;
        QString scriptedText;
        bool cancelBefore;
        bool cancelWhileFeeding;
        bool missingFile;
        Expect expected;
        // Expected state of the latest recogniser; also false when none was made.
        bool sessionCancelled;
    };
    const std::vector<Case> cases = {
        {"no frames", 0, {}, false, false, false, Expect::silentAudio, true},
        // Finished normally: the cancel that follows has nothing left to stop.
        {"only white space recognised", 8000, u" \n\t"_s, false, false, false, Expect::silentAudio,
         false},
        {"cancelled before", 8000, u"x"_s, true, false, false, Expect::cancelled, false},
        {"cancelled while feeding", 20000, u"x"_s, false, true, false, Expect::cancelled, true},
        {"unreadable file", 0, u"x"_s, false, false, true, Expect::platformError, true},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        SimSpeechRecognizerScript script;
        script.results = {resultOfText(c.scriptedText, true)};
        simSpeechEngine().setRecognizerScript(script);
        const QString path = c.missingFile
                                 ? platform.directory() + u"/missing.wav"_s
                                 : writeWav(platform.directory() + u"/in.wav"_s, c.frames);
        const CancellationToken token;
        if (c.cancelBefore) {
            token.cancel();
        }
        const ProviderOverPlatform services;
        QCoro::Task<TranscriptionResult> task =
            services.provider.transcribeWAV(path, 100, TranscriptionOptions{}, token);
        // 20000 frames make five chunks, and the task must still be pending here, or the cancel
        // would come too late to interrupt the feeding. The token was handed over before, so a
        // later cancel() on this object has to be seen by the running task.
        if (c.cancelWhileFeeding) {
            ASSERT_FALSE(task.isReady()) << c.name;
            token.cancel();
        }
        const std::exception_ptr error = errorOf(task);
        // Stops here on success, since rethrowing a null pointer is undefined.
        ASSERT_TRUE(error) << c.name;
        // The type that arrives picks the branch, and the branch then checks that the row expected
        // it. A type not listed here leaves the test body and fails it.
        try {
            std::rethrow_exception(error);
        } catch (const VoiceInputError& voiceError) {
            EXPECT_EQ(c.expected, Expect::silentAudio) << c.name;
            EXPECT_EQ(voiceError.errorCase(), VoiceInputError::Case::silentAudio) << c.name;
        } catch (const CancellationError&) {
            EXPECT_EQ(c.expected, Expect::cancelled) << c.name;
        } catch (const PlatformError&) {
            EXPECT_EQ(c.expected, Expect::platformError) << c.name;
        }
        const std::shared_ptr<SimSpeechRecognition> recognition =
            simSpeechEngine().latestRecognition();
        EXPECT_EQ(recognition && recognition->isCancelled(), c.sessionCancelled) << c.name;
    }
}

} // namespace
} // namespace pemroy
