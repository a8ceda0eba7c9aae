/*
 * Checks what a recording takes with it when it ends: the recorded file, the live speech session
 * and the second pass over the whole recording. The tests share a fixture with one holder of the
 * recording, and let go of it with reset() or end it early with abandon(); what follows is read
 * from the file system and from the simulated recognitions. Each test makes its platform before
 * the fixture, which uses it from its first member on.
 */
#include "core/dictation/recording_session.h"

#include "core/stt/speech_provider.h"
#include "core/stt/speech_session_test_support.h"
#include "platform/sim/sim_speech_engine.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// A recording with a started live session over the simulated recogniser and a recorded file
// that it owns.
class RecordingFixture {
public:
    // latestRecognition() is read right after the session is made, so `recognition` stays the live
    // session's even when a test later opens another recogniser. The constructor's own pointer to
    // the session ends here, and the fixture then reaches it through the recording alone. The file
    // holds four bytes because the tests only ask whether it exists.
    RecordingFixture() {
        SimSpeechRecognizerScript script;
        script.results.append(test::resultOfText(u"hello"_s, true));
        simSpeechEngine().setRecognizerScript(script);
        const std::shared_ptr<SpeechStreamingSession> session = SpeechStreamingSession::make(
            *platform().speechEngine, localizer, Locale(u"en-US"_s), {}, true, true, false, true);
        recognition = simSpeechEngine().latestRecognition();
        QCoro::Task<void> start = session->start();
        EXPECT_TRUE(test::spinUntilReady(start));
        test::resultOf(start);

        recording = std::make_shared<RecordingSession>(
            RecordingSession::Target{}, TranscriptionDestination::frontmostApplication);
        recording->attachSpeechSession(session);
        filePath = directory.filePath(u"recording.wav"_s);
        QFile file(filePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
        file.close();
        recording->adoptRecording(
            RecordedAudio{.fileUrl = QUrl::fromLocalFile(filePath), .durationMs = 1000});
    }

    // Captured audio as the capture callback hands it over.
    void capture() { recording->audioRouter()->route(test::chunkOf(1600)); }

    // Finishes the live session; an empty result when it threw.
    std::optional<TranscriptionResult> finish() {
        QCoro::Task<TranscriptionResult> task = recording->finishSpeech(1000, {});
        EXPECT_TRUE(test::spinUntilReady(task));
        try {
            return test::resultOf(task);
        } catch (...) {
            return std::nullopt;
        }
    }

    bool fileExists() const { return QFile::exists(filePath); }
    // The cancellation is sent on the event loop's next turn.
    bool cancelled() const {
        // A false answer costs the full wait, 500 ms before scaling, because only time can show
        // that no cancellation comes.
        return test::spinUntil([this] { return recognition->isCancelled(); },
                               test::scaled(std::chrono::milliseconds(500)));
    }

    const Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    // Declared before `recording`, so it is destroyed after it. The directory removes its contents
    // when it goes, which is why the tests look for the file while the fixture is alive.
    QTemporaryDir directory;
    QString filePath;
    std::shared_ptr<SimSpeechRecognition> recognition;
    std::shared_ptr<RecordingSession> recording;
};

TEST(RecordingSessionTest, TheLastHolderDeletesTheFileAndCancelsAnUnfinishedSession) {
    struct Case {
        const char* name;
        // Whether the pipeline took the live result before letting go.
        bool finished;
        bool expectCancelled;
    };
    const std::vector<Case> cases = {
        {"let go before the live result (a stale attempt, a refused stage)", false, true},
        {"live result taken (the pipeline ran to its end)", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ScopedPlatform platform;
        RecordingFixture fixture;
        fixture.capture();
        if (c.finished) {
            ASSERT_TRUE(fixture.finish().has_value());
        }
        ASSERT_TRUE(fixture.fileExists());
        fixture.recording.reset();
        EXPECT_FALSE(fixture.fileExists());
        EXPECT_EQ(fixture.cancelled(), c.expectCancelled);
    }
}

TEST(RecordingSessionTest, AbandoningEndsTheLiveSessionAtOnceWhileAHolderKeepsTheFile) {
    const test::ScopedPlatform platform;
    RecordingFixture fixture;
    fixture.capture();
    // The first chunk must have arrived before the recording is abandoned; otherwise a count of 1
    // at the end could not tell a late first chunk from a refused second one.
    ASSERT_TRUE(test::spinUntil([&fixture] { return fixture.recognition->inputs().size() == 1; }));
    // An error: the coordinator abandons the recording while a pipeline still holds it.
    std::shared_ptr<RecordingSession> pipelineHold = fixture.recording;
    fixture.recording->abandon();
    fixture.recording.reset();
    EXPECT_TRUE(fixture.cancelled());
    pipelineHold->audioRouter()->route(test::chunkOf(1600));
    // The condition is never met, so the event loop runs for the whole 20 ms and a chunk that was
    // still passed on would show up as a second input.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(fixture.recognition->inputs().size(), 1);
    EXPECT_TRUE(fixture.fileExists());
    pipelineHold.reset();
    EXPECT_FALSE(fixture.fileExists());
}

TEST(RecordingSessionTest, TheSecondPassGetsTheCapturedAudioAndEndsWithTheRecording) {
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished by the final recognition" : "let go unfinished");
        const test::ScopedPlatform platform;
        RecordingFixture fixture;
        const SpeechProvider provider(*platform->speechEngine, *platform->languages,
                                      fixture.localizer);
        TranscriptionOptions options;
        options.language = u"en-US"_s;
        QCoro::Task<std::shared_ptr<WholeRecordingPass>> opening =
            provider.makeWholeRecordingPass(options);
        ASSERT_TRUE(test::spinUntilReady(opening));
        // This test keeps its own pointer to the pass until the end of the round, so a
        // cancellation after reset() comes from the recording letting go, not from the pass losing
        // its last holder.
        const std::shared_ptr<WholeRecordingPass> pass = test::resultOf(opening);
        const std::shared_ptr<SimSpeechRecognition> passRecognition =
            simSpeechEngine().latestRecognition();
        fixture.recording->attachWholeRecordingPass(pass);
        // One chunk is enough for two inputs: a first part goes out at once and the rest is held
        // until finish(), which takes the count from 1 to 2.
        fixture.recording->wholeRecordingRouter()->route(test::chunkOf(5000));
        ASSERT_TRUE(test::spinUntil([&] { return passRecognition->inputs().size() == 1; }));
        if (finished) {
            QCoro::Task<TranscriptionResult> finishing = pass->finish(1000, {});
            ASSERT_TRUE(test::spinUntilReady(finishing));
            EXPECT_EQ(test::resultOf(finishing).text, u"hello"_s);
            // The tail went to the recogniser too.
            EXPECT_EQ(passRecognition->inputs().size(), 2);
        }
        fixture.recording.reset();
        EXPECT_EQ(test::spinUntil([&] { return passRecognition->isCancelled(); },
                                  test::scaled(std::chrono::milliseconds(500))),
                  !finished);
    }
}

} // namespace
} // namespace pemroy
