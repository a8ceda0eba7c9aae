/*
 * Drives dictations through a pause for the mention palette and checks what reaches the field,
 * which alerts appear and which states are passed. A test scripts the words of a speech session
 * before that session opens, records, speaks and presses the mention key. The palette is then left
 * by a choice, a cancel, the recording limit or an error. After a choice or a cancel, recording
 * resumes with a new recognition, which the fixture hands to the rig before more speech is played.
 * The waits between these steps matter, because listing files, opening sessions and finishing
 * segments take turns of the event loop.
 */
#include "app/dictation_test_rig.h"
#include "core/mention/git_fixture.h"
#include "ui/mention/mention_panel_controller.h"

#include "core/storage/settings_store.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace pemroy::test {
namespace {

// The key that types "@" on the simulated layout: Shift+2.
constexpr quint32 kAtKeyCode = 19;
constexpr quint32 kShift = 0x200;

// Whole dictations with file mentions on the simulated desktop, over a real repository.
class DictationMentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString root = git.makeRepository(QStringLiteral("app"));
        GitFixture::write(root, QStringLiteral("docs/readme.md"));
        repository = GitFixture::repository(root);
        // The repository is in the settings before launch, so the program has it from its start.
        SettingsStore(*rig.platformScope->defaults, rig.events)
            .setMentionRepositories({repository});
        rig.launch();
        ASSERT_EQ(rig.state(), DictationState::ready);
    }

    // Needs the orchestrator, so call it only after the launch in SetUp. The reference cast throws
    // std::bad_cast if the coordinator holds another kind of panel.
    MentionPanelController& panel() {
        return dynamic_cast<MentionPanelController&>(
            rig.orchestrator->mentionCoordinator().panel());
    }
    // Speaks a segment recognised as `words`, whose session was opened before.
    bool speakSegment() { return rig.speak(1.0); }
    // The "@" key: the palette opens with the repository's files listed.
    bool openPalette(const QStringList& nextWords) {
        // Scripted before the key press, because the press leads to the session for the speech
        // after the palette, and that session must find its words.
        rig.setLiveWords(nextWords);
        simHotkeys().press(kAtKeyCode, kShift);
        simHotkeys().release(kAtKeyCode, kShift);
        // The state changes before the files are listed. Without the second wait, Return could
        // arrive while there is nothing to choose.
        return rig.waitFor(DictationState::mentionSelecting) && spinUntil([this] {
                   return panel().isVisible() && !panel().model().candidates().isEmpty();
               });
    }
    void key(int code) {
        const QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
        panel().handleKey(event);
    }
    bool resumed() {
        if (!rig.waitFor(DictationState::recording)) {
            return false;
        }
        // Each segment has its own recognition, and until this line the rig still holds the one
        // from before the palette.
        rig.liveRecognition = simSpeechEngine().latestRecognition();
        return true;
    }
    // A second press ends the hands-free recording.
    bool stop() {
        rig.press();
        rig.release();
        return rig.waitForEnd();
    }

    DictationRig rig;
    GitFixture git;
    RegisteredRepository repository;
};

TEST_F(DictationMentionTest, SpeechThenAFileThenSpeech) {
    rig.setLiveWords({QStringLiteral("open")});
    ASSERT_TRUE(rig.startRecording());
    // The "@" key is registered once the recording runs, a turn of the event loop later.
    EXPECT_TRUE(spinUntil([] { return simHotkeys().isRegistered(kAtKeyCode, kShift); }));
    ASSERT_TRUE(speakSegment());
    ASSERT_TRUE(openPalette({QStringLiteral("and fix it")}));
    EXPECT_FALSE(simHotkeys().isRegistered(kAtKeyCode, kShift));
    // The tab is set explicitly, so the choice does not depend on which tab the palette opens
    // with.
    panel().model().setTab(MentionPaletteModel::Tab::allFiles);
    panel().model().setQuery(QStringLiteral("readme"));
    key(Qt::Key_Return);
    ASSERT_TRUE(resumed());
    EXPECT_FALSE(panel().isVisible());
    ASSERT_TRUE(speakSegment());
    ASSERT_TRUE(stop());
    EXPECT_TRUE(rig.alerts.empty());
    // Neither speech carries a space at its edge, so both spaces around the reference come from
    // joining the parts.
    EXPECT_EQ(rig.fieldText(), QStringLiteral("open @docs/readme.md and fix it"));
    EXPECT_TRUE(DictationRig::logContains(
        QStringLiteral("Pipeline final transcription skipped for file mention")));
}

TEST_F(DictationMentionTest, CancelledPalettesKeepEverySegment) {
    rig.setLiveWords({QStringLiteral("one")});
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(speakSegment());
    ASSERT_TRUE(openPalette({QStringLiteral("two")}));
    key(Qt::Key_Escape);
    ASSERT_TRUE(resumed());
    ASSERT_TRUE(speakSegment());
    ASSERT_TRUE(openPalette({QStringLiteral("three")}));
    // Closes the second palette without a key event, so both ways of cancelling are covered.
    panel().cancel();
    ASSERT_TRUE(resumed());
    ASSERT_TRUE(speakSegment());
    // Read while the third segment is still recording, so it holds only "one" and "two"; "three"
    // joins them in the field after stop().
    const std::optional<MentionPipelinePayload> payload =
        rig.orchestrator->mentionFlow().pipelinePayload();
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->composition.speechTexts(),
              (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(payload->segments.size(), 2);
    ASSERT_TRUE(stop());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("one two three"));
}

TEST_F(DictationMentionTest, TheRecordingLimitWhilePickingClosesThePaletteAndStops) {
    rig.setLiveWords({QStringLiteral("before")});
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(speakSegment());
    ASSERT_TRUE(openPalette({QStringLiteral("after")}));
    rig.orchestrator->handleMaximumDurationReached();
    ASSERT_TRUE(rig.waitForEnd());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_TRUE(rig.alerts.empty());
    // "after" was scripted but never spoken, so only the first segment is inserted.
    EXPECT_EQ(rig.fieldText(), QStringLiteral("before"));
    EXPECT_TRUE(DictationRig::logContains(
        QStringLiteral("Maximum recording duration reached during mention selection")));
}

TEST_F(DictationMentionTest, AFailingNextSessionEndsInAnAlert) {
    rig.setLiveWords({QStringLiteral("before")});
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(speakSegment());
    // The speech model is gone by the time the next session is opened.
    simSpeechEngine().setInstalledLocales({});
    simHotkeys().press(kAtKeyCode, kShift);
    simHotkeys().release(kAtKeyCode, kShift);
    ASSERT_TRUE(rig.waitFor(DictationState::mentionSelecting));
    ASSERT_TRUE(spinUntil([this] { return panel().isVisible(); }));
    key(Qt::Key_Escape);
    // The lambda runs only if the wait fails, and prints the states passed so far.
    ASSERT_TRUE(rig.waitForEnd()) << [this] {
        QStringList names;
        for (const DictationState state : rig.states) {
            names.append(toRaw(state));
        }
        return names.join(QLatin1Char(' ')).toStdString();
    }();
    EXPECT_EQ(rig.states.back(), DictationState::ready);
    // The final state is ready even after a failure, so the state before it is what shows that the
    // dictation failed.
    EXPECT_EQ(rig.states[rig.states.size() - 2], DictationState::failed);
    EXPECT_EQ(rig.alerts.size(), 1u);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(simAudioInput().isCapturing());
}

TEST_F(DictationMentionTest, AnErrorWhilePickingCancelsTheSegmentStillFinishing) {
    rig.setLiveWords({QStringLiteral("before")});
    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(speakSegment());
    // This copy keeps the recognition alive, so that its cancellation can still be checked after
    // the dictation has ended.
    const std::shared_ptr<SimSpeechRecognition> finishing = rig.liveRecognition;
    ASSERT_TRUE(finishing);
    // The mention key and the error in one turn, while the segment's recognition still runs.
    rig.orchestrator->mentionFlow().handleMentionKey();
    // Checked without waiting, since a turn of the event loop here could let the segment finish
    // before the error arrives.
    ASSERT_EQ(rig.state(), DictationState::mentionSelecting);
    rig.orchestrator->handleError(
        VoiceInputError::sttFailed(QStringLiteral("apple"), QStringLiteral("gone")));
    ASSERT_TRUE(rig.waitForEnd());
    // Lets work still queued run first, so a late second alert or a reopened panel would be caught
    // below.
    settle();
    EXPECT_TRUE(finishing->isCancelled());
    EXPECT_FALSE(panel().isVisible());
    EXPECT_EQ(rig.alerts.size(), 1u);
    EXPECT_FALSE(rig.orchestrator->mentionFlow().pipelinePayload());
}

} // namespace
} // namespace pemroy::test
