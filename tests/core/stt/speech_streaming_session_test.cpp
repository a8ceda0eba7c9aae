/*
 * Tests a streaming session from creation to finish or cancel. Chunks are queued by append(),
 * converted to the recogniser's format if needed, and answered by scripted results, which the
 * session publishes as snapshots and joins into the final result. The script must be set before
 * the session is made; a test then drives start(), append() and finish(). Errors met while audio
 * is processed surface in finish(), as sttFailed unless they are cancellations. The last test
 * calls the static conversion helpers directly.
 */
#include "core/stt/speech_streaming_session.h"

#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/platform_error.h"
#include "speech_session_test_support.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::chunkOf;
using test::errorOf;
using test::resultOf;
using test::resultOfText;
using test::spinUntilReady;
using test::sttFailureText;

// The localizer over the installed platform.
Localizer platformLocalizer() {
    return Localizer(*platform().resources, *platform().defaults, *platform().languages);
}

// The texts as the current display language shows them.
QString sttText(const QString& key) {
    return platformLocalizer().text(key);
}
// Keys rather than texts: constants at namespace scope are set up before the tests run, so the
// wording is looked up by sttText() when a test compares it.
const QString kAlreadyFinished = u"stt.error.sessionAlreadyFinished"_s;
const QString kNotStarted = u"stt.error.sessionNotStarted"_s;

// A session over the simulated recogniser, with its snapshots collected.
class SessionFixture {
public:
    // The order matters: the script has to be with the engine before make() creates the
    // recogniser, and latestRecognition() then gives the one just made. Both pointers are shared,
    // so a test can still inspect the recogniser after the session has ended.
    explicit SessionFixture(const SimSpeechRecognizerScript& script = {},
                            QStringList contextualStrings = {}) {
        simSpeechEngine().setRecognizerScript(script);
        session =
            SpeechStreamingSession::make(*platform().speechEngine, localizer, Locale(u"en-US"_s),
                                         std::move(contextualStrings), true, true, true, true);
        QObject::connect(
            session.get(), &SpeechStreamingSession::transcriptChanged,
            [this](const LiveTranscriptSnapshot& snapshot) { snapshots.append(snapshot); });
        recognition = simSpeechEngine().latestRecognition();
    }

    // Runs start() to its end; null means success, which is why tests write
    // ASSERT_FALSE(fixture.start()).
    std::exception_ptr start() {
        QCoro::Task<void> task = session->start();
        return errorOf(task);
    }

    // Hands back the running task instead of waiting, so that a test can call finish() or cancel()
    // again while the first finish is pending.
    QCoro::Task<TranscriptionResult> finish(qint64 durationMs = 1000) {
        return session->finish(durationMs);
    }

    void cancel() {
        QCoro::Task<void> task = session->cancel();
        // A failed ASSERT leaves only this method, not the calling test. resultOf() below rethrows
        // whatever cancel() threw, which would fail the test.
        ASSERT_TRUE(spinUntilReady(task));
        resultOf(task);
    }

    // Declared first: the session words its errors with it for as long as it lives.
    const Localizer localizer = platformLocalizer();
    std::shared_ptr<SpeechStreamingSession> session;
    std::shared_ptr<SimSpeechRecognition> recognition;
    QList<LiveTranscriptSnapshot> snapshots;
};

TEST(SpeechStreamingSessionTest, ResultsBecomeSnapshotsAndTheFinalTextBecomesTheResult) {
    const test::ScopedPlatform platform;
    SimSpeechRecognizerScript script;
    script.results = {resultOfText(u"hel"_s, false), resultOfText(u"hello"_s, true, 0.5),
                      resultOfText(u" wor"_s, false)};
    // Left over when the input ends: delivered by the finalisation.
    script.results.append(resultOfText(u" world"_s, true, 1.0));
    SessionFixture fixture(script);
    ASSERT_FALSE(fixture.start());
    // Three chunks bring out the first three results, one each; the fourth waits for the end of
    // the input.
    for (int i = 0; i < 3; ++i) {
        fixture.session->append(chunkOf(1600));
    }
    QCoro::Task<TranscriptionResult> finish = fixture.finish(2500);
    ASSERT_TRUE(spinUntilReady(finish));
    const TranscriptionResult result = resultOf(finish);

    EXPECT_EQ(result.text, u"hello world"_s);
    EXPECT_EQ(result.language, u"en-US"_s);
    EXPECT_EQ(result.durationMs, 2500);
    EXPECT_EQ(result.provider, u"apple"_s);
    // Only the two final results become segments; the volatile "hel" and " wor" leave no trace in
    // the result.
    ASSERT_EQ(result.segments.size(), 2);
    EXPECT_EQ(result.segments[1].text, u" world"_s);
    // "hello" (5 characters at 0.5) and " world" (6 at 1.0).
    ASSERT_TRUE(result.confidence);
    // Weighted by length, leading space included: 8.5 / 11 is about 0.773, where a plain mean
    // would give 0.75.
    EXPECT_NEAR(*result.confidence, (5 * 0.5 + 6 * 1.0) / 11, 1e-9);

    ASSERT_EQ(fixture.snapshots.size(), 4);
    EXPECT_EQ(fixture.snapshots[0].volatileText, u"hel"_s);
    EXPECT_EQ(fixture.snapshots[1].finalized, u"hello"_s);
    // The volatile tail follows the finalised text, and the next final result replaces it, as
    // snapshot 3 shows.
    EXPECT_EQ(fixture.snapshots[2].finalized + fixture.snapshots[2].volatileText, u"hello wor"_s);
    EXPECT_EQ(fixture.snapshots[3].finalized, u"hello world"_s);
    EXPECT_FALSE(fixture.snapshots[3].volatileSegment);
    EXPECT_TRUE(fixture.recognition->isFinalized());
    EXPECT_EQ(fixture.recognition->configuration().locale, u"en-US"_s);
}

TEST(SpeechStreamingSessionTest, ChunksQueuedBeforeStartAreRecognisedInOrder) {
    const test::ScopedPlatform platform;
    SessionFixture fixture;
    const QList<qint16> values = {1, 2, 3, 4};
    // Each chunk has its own sample value, so a swapped, lost or repeated chunk shows up in the
    // comparison below.
    for (const qint16 value : values) {
        fixture.session->append(chunkOf(160, 16000, 1, value));
    }
    ASSERT_FALSE(fixture.start());
    fixture.session->append(chunkOf(160, 16000, 1, 5));
    QCoro::Task<TranscriptionResult> finish = fixture.finish();
    ASSERT_FALSE(errorOf(finish));

    // Already in the recogniser's format: handed over as they are, in order.
    const QList<PcmBuffer> inputs = fixture.recognition->inputs();
    ASSERT_EQ(inputs.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(inputs[i], chunkOf(160, 16000, 1, qint16(i + 1)).buffer()) << "chunk " << i;
    }
}

TEST(SpeechStreamingSessionTest, FinishWithoutAudioCancelsTheRecogniserAndGivesAnEmptyResult) {
    const test::ScopedPlatform platform;
    SessionFixture fixture;
    ASSERT_FALSE(fixture.start());
    QCoro::Task<TranscriptionResult> finish = fixture.finish(42);
    ASSERT_TRUE(spinUntilReady(finish));
    const TranscriptionResult result = resultOf(finish);
    EXPECT_EQ(result, (TranscriptionResult{.text = {},
                                           .language = u"en-US"_s,
                                           .durationMs = 42,
                                           .provider = u"apple"_s,
                                           .confidence = std::nullopt,
                                           .segments = {}}));
    // No audio came, so the recogniser is dropped rather than finalised. It was not even started:
    // start() on the session alone does not start the recogniser.
    EXPECT_TRUE(fixture.recognition->isCancelled());
    EXPECT_FALSE(fixture.recognition->isFinalized());
    EXPECT_FALSE(fixture.recognition->isStarted());
}

// Each case drives a session into a state and then calls finish(); the outcome names the
// error text expected (empty: success) and whether appended audio still reaches the recogniser.
TEST(SpeechStreamingSessionTest, FinishAndCancelRules) {
    enum class Step { start, append, finish, cancel, failFinish };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // A text key, not the text; empty when finish() should succeed.
        QString finishError;
    };
    // A cancel before start counts as an end, so finish() says already finished there, and not
    // started only in the row without any steps.
    const std::vector<Case> cases = {
        {"running", {Step::start, Step::append}, {}},
        {"created, never started", {}, kNotStarted},
        {"finished", {Step::start, Step::finish}, kAlreadyFinished},
        {"cancelled", {Step::start, Step::cancel}, kAlreadyFinished},
        {"cancelled before start", {Step::cancel}, kAlreadyFinished},
        {"finished, then cancel does nothing",
         {Step::start, Step::finish, Step::cancel},
         kAlreadyFinished},
        {"failed, then cancel runs",
         {Step::start, Step::failFinish, Step::cancel},
         kAlreadyFinished},
        {"cancelled twice", {Step::start, Step::cancel, Step::cancel}, kAlreadyFinished},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        SimSpeechRecognizerScript script;
        // The script must be complete before the fixture makes the recogniser, so the steps are
        // searched ahead for one that needs the error.
        if (std::find(c.steps.begin(), c.steps.end(), Step::failFinish) != c.steps.end()) {
            script.finalizeError = std::make_exception_ptr(PlatformError(u"decoder broke"_s));
        }
        SessionFixture fixture(script);
        for (const Step step : c.steps) {
            switch (step) {
            case Step::start:
                ASSERT_FALSE(fixture.start()) << c.name;
                break;
            case Step::append:
                fixture.session->append(chunkOf(160));
                break;
            case Step::finish: {
                QCoro::Task<TranscriptionResult> finish = fixture.finish();
                ASSERT_FALSE(errorOf(finish)) << c.name;
                break;
            }
            case Step::failFinish: {
                // Audio is needed here: without it finish() cancels the recogniser instead of
                // finalising it, and the scripted error would not come up.
                fixture.session->append(chunkOf(160));
                QCoro::Task<TranscriptionResult> finish = fixture.finish();
                EXPECT_EQ(sttFailureText(errorOf(finish)), u"decoder broke"_s) << c.name;
                break;
            }
            case Step::cancel:
                fixture.cancel();
                break;
            }
        }
        const qsizetype inputsBefore = fixture.recognition->inputs().size();
        QCoro::Task<TranscriptionResult> finish = fixture.finish();
        const std::exception_ptr error = errorOf(finish);
        if (c.finishError.isEmpty()) {
            EXPECT_FALSE(error) << c.name;
            continue;
        }
        EXPECT_EQ(sttFailureText(error), sttText(c.finishError)) << c.name;
        // Once finish or cancel has ended the input, audio goes nowhere.
        fixture.session->append(chunkOf(160));
        // Gives a chunk that slipped through time to arrive; compared at once, the count could
        // match too early.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
        EXPECT_EQ(fixture.recognition->inputs().size(), inputsBefore) << c.name;
    }
}

TEST(SpeechStreamingSessionTest, SecondFinishIsRefusedWhileTheFirstWaitsAndCancelEndsTheWait) {
    const test::ScopedPlatform platform;
    SessionFixture fixture;
    ASSERT_FALSE(fixture.start());
    fixture.session->append(chunkOf(160));
    // The first finish waits for the recogniser, which waits for the chunk's turn.
    QCoro::Task<TranscriptionResult> first = fixture.finish();
    QCoro::Task<TranscriptionResult> second = fixture.finish();
    // The refusal comes while the first call is still unfinished, so a session is closed to
    // further finish() calls from the moment the first one begins, not when it completes.
    EXPECT_EQ(sttFailureText(errorOf(second)), sttText(kAlreadyFinished));
    fixture.cancel();
    ASSERT_TRUE(spinUntilReady(first));
    EXPECT_TRUE(fixture.recognition->isCancelled());
}

TEST(SpeechStreamingSessionTest, StartSetsContextOnceAndOnlyForPhrases) {
    const test::ScopedPlatform platform;
    {
        SessionFixture fixture({}, {u"Pemroy"_s, u"PocketSphinx"_s});
        ASSERT_FALSE(fixture.start());
        // Starting again is accepted and must not add the phrases a second time.
        ASSERT_FALSE(fixture.start());
        EXPECT_EQ(fixture.recognition->contextualStrings(),
                  (QStringList{u"Pemroy"_s, u"PocketSphinx"_s}));
    }
    {
        SessionFixture fixture;
        ASSERT_FALSE(fixture.start());
        // Without phrases the value stays unset, which differs from an empty list.
        EXPECT_FALSE(fixture.recognition->contextualStrings());
    }
    {
        SimSpeechRecognizerScript script;
        script.contextError = std::make_exception_ptr(PlatformError(u"no context"_s));
        SessionFixture fixture(script, {u"x"_s});
        const std::exception_ptr error = fixture.start();
        ASSERT_TRUE(error);
        // start() lets the PlatformError through as it is, while finish() turns such an error into
        // sttFailed. A failed start leaves the session not started, as the finish() below reports.
        EXPECT_THROW(std::rethrow_exception(error), PlatformError);
        // No task was made.
        QCoro::Task<TranscriptionResult> finish = fixture.finish();
        EXPECT_EQ(sttFailureText(errorOf(finish)), sttText(kNotStarted));
    }
}

TEST(SpeechStreamingSessionTest, RecogniserFailuresReachFinishMapped) {
    struct Case {
        const char* name;
        std::function<void(SimSpeechRecognizerScript&)> script;
        // Expected sttFailed text, or "<cancelled>".
        QString expected;
    };
    const std::vector<Case> cases = {
        {"no compatible format", [](SimSpeechRecognizerScript& s) { s.audioFormat.reset(); },
         sttText(u"stt.error.unsupportedAudioFormat"_s)},
        {"own error passes unchanged",
         [](SimSpeechRecognizerScript& s) {
             // Already the session's error type, so it must arrive with its text unchanged and not
             // be wrapped again.
             s.prepareError = std::make_exception_ptr(
                 VoiceInputError::sttFailed(u"apple"_s, u"kept as it is"_s));
         },
         u"kept as it is"_s},
        {"platform error gets its description",
         [](SimSpeechRecognizerScript& s) {
             s.startError = std::make_exception_ptr(PlatformError(u"model missing"_s));
         },
         u"model missing"_s},
        {"cancellation stays a cancellation",
         [](SimSpeechRecognizerScript& s) {
             // Must keep its type, so that callers can tell a cancel from a failure.
             s.prepareError = std::make_exception_ptr(CancellationError());
         },
         u"<cancelled>"_s},
        {"results fail",
         [](SimSpeechRecognizerScript& s) {
             s.resultsError = std::make_exception_ptr(PlatformError(u"results broke"_s));
         },
         u"results broke"_s},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        SimSpeechRecognizerScript script;
        c.script(script);
        SessionFixture fixture(script);
        // Start succeeds in all rows, since these errors arise later, when queued audio is being
        // processed, and come out in finish().
        ASSERT_FALSE(fixture.start()) << c.name;
        fixture.session->append(chunkOf(160));
        QCoro::Task<TranscriptionResult> finish = fixture.finish();
        const std::exception_ptr error = errorOf(finish);
        ASSERT_TRUE(error) << c.name;
        if (c.expected == u"<cancelled>"_s) {
            EXPECT_THROW(std::rethrow_exception(error), CancellationError) << c.name;
        } else {
            EXPECT_EQ(sttFailureText(error), c.expected) << c.name;
        }
        if (c.expected != u"results broke"_s) {
            // A failing pump has cancelled the recogniser.
            EXPECT_TRUE(fixture.recognition->isCancelled()) << c.name;
        }
    }
}

TEST(SpeechStreamingSessionTest, ConvertsOtherFormatsAndDrainsTheConverter) {
    const test::ScopedPlatform platform;
    SessionFixture fixture;
    ASSERT_FALSE(fixture.start());
    // Four chunks of 4800 frames at 48 kHz last 0.4 s, and so do four of 4410 at 44.1 kHz. Each
    // group is worth 6400 frames at 16 kHz, which gives the upper bound of 12800; the lower one
    // leaves room for the dropped look-ahead.
    for (int i = 0; i < 4; ++i) {
        fixture.session->append(chunkOf(4800, 48000, 2));
    }
    // The source format changes: a new converter from here on.
    for (int i = 0; i < 4; ++i) {
        fixture.session->append(chunkOf(4410, 44100, 1));
    }
    QCoro::Task<TranscriptionResult> finish = fixture.finish();
    ASSERT_FALSE(errorOf(finish));
    qint64 frames = 0;
    for (const PcmBuffer& input : fixture.recognition->inputs()) {
        EXPECT_EQ(pcmFormatOf(input), (PcmFormat{PcmSampleFormat::int16, 16000, 1}));
        frames += input.frameCount;
    }
    // 0.4 s of each: the first converter's look-ahead is dropped with it, the second's drained.
    EXPECT_GT(frames, 9000);
    EXPECT_LE(frames, 12800);
}

TEST(SpeechStreamingSessionTest, ConversionCapacityAndConverterReuse) {
    const Localizer localizer = platformLocalizer();
    const PcmFormat target{PcmSampleFormat::int16, 16000, 1};
    struct Case {
        const char* name;
        qint64 frames;
        double rate;
        qint64 capacity;
    };
    // The frame count is scaled to the target rate, rounded down, and given 32 spare frames: 4096
    // * 16000 / 48000 is 1365.3, so 1365 + 32 = 1397. Empty input still gets the 32.
    const std::vector<Case> cases = {
        {"48 kHz", 4096, 48000, 1397},  {"44.1 kHz", 1024, 44100, 403},
        {"same rate", 160, 16000, 192}, {"upsampling", 800, 8000, 1632},
        {"empty", 0, 48000, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            SpeechStreamingSession::conversionCapacity(chunkOf(c.frames, c.rate).buffer(), target),
            c.capacity)
            << c.name;
    }

    // State that convert() keeps with its caller: the source format the converter was built for
    // and the converter itself. A new one is built when the incoming format differs from the
    // stored one.
    std::optional<PcmFormat> source;
    std::unique_ptr<PcmConverter> converter;
    const PcmBuffer same = chunkOf(160).buffer();
    // A buffer already in the target format comes back as it is, and neither value is touched.
    EXPECT_EQ(SpeechStreamingSession::convert(localizer, same, target, source, converter), same);
    EXPECT_FALSE(converter);
    EXPECT_FALSE(source);

    const PcmBuffer stereo = chunkOf(4096, 48000, 2, 1000).buffer();
    const PcmBuffer first =
        SpeechStreamingSession::convert(localizer, stereo, target, source, converter);
    EXPECT_EQ(pcmFormatOf(first), target);
    EXPECT_LE(first.frameCount, 1397);
    // The pointer must be the same after a second buffer of the same format: replacing the
    // converter would lose the audio it still holds back.
    const PcmConverter* made = converter.get();
    SpeechStreamingSession::convert(localizer, stereo, target, source, converter);
    EXPECT_EQ(converter.get(), made);
    SpeechStreamingSession::convert(localizer, chunkOf(1024, 44100).buffer(), target, source,
                                    converter);
    EXPECT_EQ(source, (PcmFormat{PcmSampleFormat::int16, 44100, 1}));

    // Takes out what the converter still holds, in non-empty pieces of up to 4096 frames; a second
    // drain finds nothing left.
    const QList<PcmBuffer> rest = SpeechStreamingSession::drain(localizer, *converter, target);
    for (const PcmBuffer& buffer : rest) {
        EXPECT_GT(buffer.frameCount, 0);
        EXPECT_LE(buffer.frameCount, 4096);
    }
    EXPECT_TRUE(SpeechStreamingSession::drain(localizer, *converter, target).isEmpty());

    // Only the rate of 0 is wrong: ten mono frames of 16 bits are 20 bytes, so the size fits.
    const PcmBuffer broken{PcmSampleFormat::int16, 0, 1, 10, QByteArray(20, 0)};
    // The lambda turns a throw into an exception_ptr for sttFailureText(); if nothing is thrown,
    // the null gives "<no error>" and the comparison fails.
    EXPECT_EQ(sttFailureText([&] {
                  try {
                      SpeechStreamingSession::convert(localizer, broken, target, source, converter);
                  } catch (...) {
                      return std::current_exception();
                  }
                  return std::exception_ptr();
              }()),
              sttText(u"stt.error.converterCreationFailed"_s));
}

} // namespace
} // namespace pemroy
