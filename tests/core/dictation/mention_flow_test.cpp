/*
 * Drives the flow that pauses a recording for picking a file and then resumes it, on a simulated
 * platform with a fake palette. A fixture brings a recording to the point where the palette is
 * open and turns the flow's signals into lines of text. The test closes the palette in different
 * ways and compares those lines, their order and the final state. The dictation itself is absent:
 * the flow announces, and nothing here answers.
 */
#include "core/dictation/mention_flow.h"

#include "core/errors/voice_input_error.h"
#include "core/mention/fake_mention_palette_panel.h"
#include "core/mention/git_fixture.h"
#include "core/state/application_events.h"
#include "core/stt/speech_provider.h"
#include "core/stt/speech_session_test_support.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"
#include "support/sim_backends.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

SimSpeechRecognizerScript finalScriptOf(const QString& text) {
    SimSpeechRecognizerScript script;
    script.results = {test::resultOfText(text, true)};
    return script;
}

QCoro::Task<std::shared_ptr<SpeechStreamingSession>> refusedSession() {
    throw VoiceInputError::sttFailed(u"apple"_s, u"no recogniser left"_s);
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of being held in the task and thrown when the task is awaited.
    co_return std::shared_ptr<SpeechStreamingSession>();
}

// A recording of "open" on the simulated platform, with one repository to mention from, the
// palette pressed open, and the flow's announcements as lines: what the dictation would do in
// answer.
struct PausedRecording {
    // The order of steps matters: the recording gets its context and speech session, the state
    // machine reaches recording, the signals are connected, and last the mention key is pressed.
    explicit PausedRecording(bool refuseNextSession) : refuseSessions(refuseNextSession) {
        RecordingSessionContext context;
        context.sttLocale = SpeechRecognitionLocale::english;
        context.mentionRepositories = {test::GitFixture::repository(git.makeRepository(u"app"_s))};
        recording = std::make_shared<RecordingSession>(
            RecordingSession::Target{}, TranscriptionDestination::frontmostApplication);
        recording->setContext(context);
        // Set before the first session opens and replaced only afterwards, so this session
        // delivers "open", the text expected after resuming.
        simSpeechEngine().setRecognizerScript(finalScriptOf(u"open"_s));
        QCoro::Task<std::shared_ptr<SpeechStreamingSession>> opening =
            speechProvider.makeStreamingSession(transcriptionOptions(context, true));
        EXPECT_TRUE(test::spinUntilReady(opening));
        const std::shared_ptr<SpeechStreamingSession> first = test::resultOf(opening);
        first->append(test::chunkOf(16000));
        recording->attachSpeechSession(first);
        // The next segment's session, opened while the palette is up.
        simSpeechEngine().setRecognizerScript(finalScriptOf(u"and fix it"_s));
        stateMachine.transition(DictationState::ready);
        stateMachine.transition(DictationState::recording);

        // Connected before the key press below, since the pause is announced as a result of it and
        // the line would otherwise be lost. The lambdas capture this, so the struct has to stay
        // where it was built.
        QObject::connect(&flow, &MentionFlow::recordingPaused,
                         [this] { said.push_back(u"paused"_s); });
        QObject::connect(&flow, &MentionFlow::recordingResumed,
                         [this](const QString& text) { said.push_back(u"resumed: "_s + text); });
        QObject::connect(&flow, &MentionFlow::failed, [this](std::exception_ptr error) {
            said.push_back(u"failed: "_s + test::sttFailureText(error));
        });
        QObject::connect(&flow, &MentionFlow::stopRequested, [this](RecordingStopReason reason) {
            said.push_back(u"stop: "_s + toRaw(reason));
        });
        flow.beginRecording(*recording);
        flow.handleMentionKey();
    }

    QCoro::Task<std::shared_ptr<SpeechStreamingSession>>
    openSession(const RecordingSessionContext& context, QUuid sessionId) {
        // Noted before the refusal is decided, so a refused attempt is counted too.
        openedIds.push_back(sessionId);
        if (refuseSessions) {
            return refusedSession();
        }
        return speechProvider.makeStreamingSession(transcriptionOptions(context, true));
    }

    const FileMention readme{u"docs/readme.md"_s, u"/w"_s, u"w"_s};
    test::ScopedPlatform platform;
    test::GitFixture git;
    ApplicationEvents events;
    Localizer localizer{*platform->resources, *platform->defaults, *platform->languages};
    SettingsStore settings{*platform->defaults, events};
    DictationStateMachine stateMachine;
    AudioCaptureManager audioCapture{*platform->audioInput, localizer, platform->dataDirectory};
    SpeechProvider speechProvider{*platform->speechEngine, *platform->languages, localizer};
    GitRepositoryService gitService{{test::kGit}};
    test::FakeMentionPalettePanel panel{localizer};
    MentionCoordinator coordinator{gitService, panel, settings};
    std::shared_ptr<RecordingSession> recording;
    std::vector<QUuid> openedIds;
    const bool refuseSessions;
    std::vector<QString> said;
    // Declared last because it refers to members above, and so that it is destroyed first, while
    // the objects its callbacks use still exist. The recording is still null when this is built,
    // so the host looks it up through a lambda on each call instead of receiving the pointer.
    MentionFlow flow{
        stateMachine, audioCapture, coordinator,
        MentionFlow::Host{
            .recording = [this] { return recording; },
            .openSession = [this](const RecordingSessionContext& context,
                                  QUuid sessionId) { return openSession(context, sessionId); },
        }};
};

// What the flow announces for each way out of the palette, and in which order: the dictation
// answers each line (timers, live text, stop, error) without the flow calling into it.
TEST(MentionFlowTest, EachWayOutOfThePaletteIsAnnouncedInOrder) {
    struct Case {
        const char* name;
        bool refuseNextSession;
        std::function<void(PausedRecording&)> close;
        std::vector<QString> expected;
        DictationState expectedState;
    };
    // After a choice, the resumed text is the speech so far plus the mention and a trailing space.
    // At the recording limit it resumes without a mention, and the stop comes after the resume,
    // never before. The state stays at recording there because the flow merely requests the stop.
    // A refused session leaves the state at mentionSelecting.
    const std::vector<Case> cases = {
        {"a file chosen",
         false,
         [](PausedRecording& r) { r.panel.commit(r.readme); },
         {u"paused"_s, u"resumed: open @docs/readme.md "_s},
         DictationState::recording},
        {"the recording limit while picking",
         false,
         [](PausedRecording& r) {
             r.flow.stopAfterResume(RecordingStopReason::maximumDurationReached);
         },
         {u"paused"_s, u"resumed: open "_s, u"stop: maximum_duration_reached"_s},
         DictationState::recording},
        {"the next segment's session is refused",
         true,
         [](PausedRecording& r) { r.panel.commit(r.readme); },
         {u"paused"_s, u"failed: no recogniser left"_s},
         DictationState::mentionSelecting},
        {"the dictation resets while the palette closes",
         false,
         [](PausedRecording& r) {
             // The reset follows the choice at once, before the event loop runs again, so the
             // resume already under way must end without announcing anything.
             r.panel.commit(r.readme);
             r.flow.reset();
         },
         {u"paused"_s},
         DictationState::mentionSelecting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PausedRecording r(c.refuseNextSession);
        ASSERT_EQ(r.stateMachine.currentState(), DictationState::mentionSelecting);
        ASSERT_TRUE(r.panel.isVisible());
        // While the palette is up, the recording is neither held by the key press nor attached to
        // a speech session.
        EXPECT_FALSE(r.recording->isHeldByPress());
        EXPECT_FALSE(r.recording->hasSpeechSession());
        c.close(r);
        // Waits for the expected number of lines. In the reset case "paused" is already there, so
        // this returns at once and the second wait is what would catch a late line.
        test::spinUntil([&] { return r.said.size() >= c.expected.size(); });
        // Nothing more comes late.
        test::spinUntil([&] { return r.said.size() > c.expected.size(); },
                        test::scaled(std::chrono::milliseconds(300)));
        EXPECT_EQ(r.said, c.expected);
        EXPECT_EQ(r.stateMachine.currentState(), c.expectedState);
        // Only a resumed recording goes on, on the session opened for it while picking.
        EXPECT_EQ(r.openedIds.size(), 1U);
        // The session counts as attached exactly when the flow resumed; after a refusal or a reset
        // the recording stays without one.
        EXPECT_EQ(r.recording->hasSpeechSession(), c.expectedState == DictationState::recording);
    }
}

} // namespace
} // namespace pemroy
