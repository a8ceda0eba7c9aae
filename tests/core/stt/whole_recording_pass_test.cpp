/*
 * Runs a transcription that is fed while recording against a simulated recogniser, and checks both
 * its good and its failing ends. The first test sends the same samples to the pass and to a WAV
 * file, transcribes the file afterwards, and compares the results and the buffers the recogniser
 * received. The second drives the pass into silence or cancellation and looks at the type of the
 * error that finish ends with. The recogniser script and the latest recognition are shared through
 * the simulated engine, so the script is set before a pass is opened.
 */
#include "core/stt/whole_recording_pass.h"

#include "core/stt/speech_provider.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/wav_file_writer.h"
#include "speech_session_test_support.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::errorOf;
using test::resultOf;
using test::resultOfText;
using test::spinUntilReady;

// Takes its services from platform(), so the tests create a ScopedPlatform before it. The
// localizer must stay declared above the provider, because members are initialised in that order
// and the provider's initialiser uses it.
struct ProviderOverPlatform {
    Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    SpeechProvider provider{*platform().speechEngine, *platform().languages, localizer};
};

TranscriptionOptions englishOptions() {
    TranscriptionOptions options;
    options.language = u"en-US"_s;
    return options;
}

// Audio in the recogniser's own format (so it reaches the recogniser unconverted) whose every
// sample differs from its neighbours, so a frame that is lost, repeated or moved shows.
CapturedAudioChunk countingChunk(qint64 frames, qint16& next) {
    std::vector<qint16> samples(static_cast<size_t>(frames));
    std::iota(samples.begin(), samples.end(), next);
    // Carries the count on to the next chunk, so a fault at the seam between two chunks shows as
    // well. The first test counts up to 23209 before finishing, which still fits a qint16, so no
    // value comes twice in its recording.
    next = qint16(next + samples.size());
    return CapturedAudioChunk(PcmBuffer::fromInt16(samples.data(), frames, 1, 16000));
}

std::shared_ptr<WholeRecordingPass> openPass(const ProviderOverPlatform& services) {
    QCoro::Task<std::shared_ptr<WholeRecordingPass>> opening =
        services.provider.makeWholeRecordingPass(englishOptions());
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(spinUntilReady(opening));
    return resultOf(opening);
}

// Captured buffers come in whatever sizes the microphone delivers; the recogniser must get the
// buffers a read of the finished file gives, or its words could differ.
TEST(WholeRecordingPassTest, RecogniserGetsTheBuffersOfAPassOverTheFinishedFile) {
    const test::ScopedPlatform platform;
    SimSpeechRecognizerScript script;
    script.results = {resultOfText(u"hello"_s, true, 0.9)};
    simSpeechEngine().setRecognizerScript(script);
    const ProviderOverPlatform services;
    const std::shared_ptr<WholeRecordingPass> pass = openPass(services);

    const QString path = platform.directory() + u"/recording.wav"_s;
    WavFileWriter file(path, 16000, 1);
    qint16 next = 0;
    // The sizes fall on both sides of 4096 and add up unevenly: the running totals are 1000, 6000,
    // 9000, 9096, 19096, 19113 and 23209. Some buffers must therefore be joined from several
    // chunks, while the chunk of 10000 has to be split.
    for (const qint64 frames : {1000, 5000, 3000, 96, 10000, 17, 4096}) {
        const CapturedAudioChunk chunk = countingChunk(frames, next);
        file.append(chunk.buffer());
        pass->append(chunk);
    }
    // The file is read back by its path below, so writing has to end first.
    file.close();
    QCoro::Task<TranscriptionResult> finishing = pass->finish(527, {});
    ASSERT_TRUE(spinUntilReady(finishing));
    const TranscriptionResult followed = resultOf(finishing);
    // Taken now because the transcription of the file starts a recognition of its own, which
    // latestRecognition() then returns.
    const QList<PcmBuffer> followedInputs = simSpeechEngine().latestRecognition()->inputs();
    // Dropped once finished.
    pass->append(countingChunk(100, next));

    QCoro::Task<TranscriptionResult> reading =
        services.provider.transcribeWAV(path, 527, englishOptions());
    ASSERT_TRUE(spinUntilReady(reading));
    EXPECT_EQ(followed, resultOf(reading));
    EXPECT_EQ(followedInputs, simSpeechEngine().latestRecognition()->inputs());
    QList<qint64> frames;
    for (const PcmBuffer& input : followedInputs) {
        frames.append(input.frameCount);
    }
    // 5 * 4096 = 20480 frames in full buffers, and the remaining 23209 - 20480 = 2729 in a short
    // last one. Pinning the sizes also catches a change that affects both routes alike.
    EXPECT_EQ(frames, (QList<qint64>{4096, 4096, 4096, 4096, 4096, 2729}));
}

TEST(WholeRecordingPassTest, Failures) {
    enum class Expect { silentAudio, cancelled };
    struct Case {
        const char* name;
        QString scriptedText;
        bool cancelBefore;
        bool cancelWhileFinishing;
        bool cancelPass;
        Expect expected;
    };
    // The white space comes as a final result without any error from the recogniser, yet must
    // count as silent audio. The cancelled rows script real text, so silence cannot be what ends
    // them.
    const std::vector<Case> cases = {
        {"only white space recognised", u" \n"_s, false, false, false, Expect::silentAudio},
        {"cancelled before", u"x"_s, true, false, false, Expect::cancelled},
        {"cancelled while finishing", u"x"_s, false, true, false, Expect::cancelled},
        {"the pass cancelled", u"x"_s, false, false, true, Expect::cancelled},
    };
    for (const Case& c : cases) {
        const test::ScopedPlatform platform;
        SimSpeechRecognizerScript script;
        script.results = {resultOfText(c.scriptedText, true)};
        simSpeechEngine().setRecognizerScript(script);
        const ProviderOverPlatform services;
        const std::shared_ptr<WholeRecordingPass> pass = openPass(services);
        qint16 next = 0;
        pass->append(countingChunk(5000, next));
        const CancellationToken token;
        if (c.cancelBefore) {
            token.cancel();
        }
        if (c.cancelPass) {
            QCoro::Task<void> cancelling = pass->cancel();
            ASSERT_TRUE(spinUntilReady(cancelling)) << c.name;
        }
        QCoro::Task<TranscriptionResult> finishing = pass->finish(100, token);
        if (c.cancelWhileFinishing) {
            // The task must still be pending here, or the row would only cancel something already
            // over. The token was handed over before this, so the cancellation has to reach a
            // finish already under way.
            ASSERT_FALSE(finishing.isReady()) << c.name;
            token.cancel();
        }
        const std::exception_ptr error = errorOf(finishing);
        ASSERT_TRUE(error) << c.name;
        // Rethrowing is the way to learn the type behind an exception_ptr. Each handler compares
        // the row's expectation with its own kind, so the wrong kind of error fails too.
        try {
            std::rethrow_exception(error);
        } catch (const VoiceInputError& voiceError) {
            EXPECT_EQ(c.expected, Expect::silentAudio) << c.name;
            EXPECT_EQ(voiceError.errorCase(), VoiceInputError::Case::silentAudio) << c.name;
        } catch (const CancellationError&) {
            EXPECT_EQ(c.expected, Expect::cancelled) << c.name;
        } catch (...) {
            ADD_FAILURE() << c.name << ": another error";
        }
        // In the other rows the outcome is settled: cancelling the token beforehand or the pass
        // itself must cancel the recognition, while the white space row must let it end by itself.
        if (!c.cancelWhileFinishing) {
            // A cancellation while finishing may come after recognition has ended.
            EXPECT_EQ(simSpeechEngine().latestRecognition()->isCancelled(),
                      c.expected == Expect::cancelled)
                << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
