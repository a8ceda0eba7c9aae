/*
 * Runs whole dictations through DictationOrchestrator against simulated audio, speech recognition,
 * clipboard, desktop and language model, and checks what the user would notice: the order of
 * states, the text in the focused field, the clipboard, the alerts, the panel and the log. Most
 * tests build a DictationRig, arrange scripts or settings, call makeOrchestrator, then press,
 * speak and release, and compare the recorded states with the expected path. The simulated devices
 * are reached through free functions such as simPasteboard(), so a case arranges them after its
 * own rig exists. Time for the hotkey and the file recognition comes from the rig's clock, which a
 * test advances by hand.
 */
#include "app/dictation_orchestrator.h"

#include "app/dictation_test_rig.h"
#include "core/coding/settings_keys.h"
#include "core/dictation/dictation_alert_hints.h"
#include "core/errors/insertion_follow_up.h"
#include "core/hotkey/hotkey_display_formatter.h"
#include "core/localization/format_localized.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_system_languages.h"
#include "support/event_loop_spin.h"
#include "support/texts.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using S = DictationState;
using test::DictationRig;

// Joins the raw state names into one string, so that a failed comparison prints both paths in
// readable form. The space after the last name does no harm as long as both sides of a comparison
// come from this function.
std::string names(const std::vector<DictationState>& states) {
    std::string text;
    for (const DictationState state : states) {
        text += toRaw(state).toStdString() + " ";
    }
    return text;
}

// Follows one held dictation from the press to the pasted text. The live session yields "hello
// world" and the recorded file yields "Hello from the file.", so the text found in the field tells
// which of the two recognitions was used.
TEST(DictationOrchestratorTest, PushToTalkPutsTheFileRecognitionIntoTheFocusedField) {
    DictationRig rig;
    DictationOrchestrator& orchestrator = rig.makeOrchestrator();
    FloatingRecorderViewModel& panel = rig.program->panel.viewModel();

    // The recording has to be running before the timers are looked at further down: the level
    // timer exists during the recording and is null again once the dictation has ended.
    ASSERT_TRUE(rig.startRecording());
    EXPECT_TRUE(rig.program->panel.panel()->isVisible());
    ASSERT_TRUE(rig.speak(1.0));
    // The live words reach the panel while the user speaks; the timers drive the meter and
    // the elapsed time.
    EXPECT_TRUE(test::spinUntil(
        [&panel] { return panel.liveTranscript() == QStringLiteral("hello world"); }));
    ASSERT_NE(orchestrator.elapsedTimer(), nullptr);
    EXPECT_EQ(orchestrator.elapsedTimer()->intervalAsDuration(), 1000ms);
    EXPECT_EQ(orchestrator.levelTimer()->intervalAsDuration(), 50ms);
    // Stopped first, so that no real tick can slip in between the two fired by hand. Each timeout
    // adds one second, so two of them must give exactly 2.
    orchestrator.elapsedTimer()->stop();
    QMetaObject::invokeMethod(orchestrator.elapsedTimer(), "timeout");
    QMetaObject::invokeMethod(orchestrator.elapsedTimer(), "timeout");
    EXPECT_EQ(panel.elapsedSeconds(), 2);
    // The limit handed to the audio capture is 600000 ms, which is ten minutes.
    EXPECT_EQ(rig.program->audioCapture.recordingLimitInterval(),
              std::chrono::milliseconds(600000));

    // How long the key was held is measured on the rig's clock, not in real time. With 1000 ms
    // added, the release ends the recording; the hands-free test adds only 990 ms and its
    // recording goes on.
    rig.clock.advance(1000ms);
    rig.release();
    ASSERT_TRUE(rig.waitForEnd());

    EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
    EXPECT_TRUE(rig.alerts.empty());
    // The user's clipboard is as it was, the panel is gone and nothing of the dictation stays.
    EXPECT_EQ(simPasteboard().string(), QStringLiteral("the user's clipboard"));
    EXPECT_FALSE(rig.program->panel.panel()->isVisible());
    EXPECT_FALSE(simAudioInput().isCapturing());
    // A pipeline is active only while its id is set. An id or a session context left behind here
    // would make the next dictation start on the remains of this one.
    EXPECT_FALSE(orchestrator.pipelineGeneration().activeId.has_value());
    EXPECT_FALSE(orchestrator.recordingSessionContext().has_value());
    EXPECT_EQ(orchestrator.levelTimer(), nullptr);
}

// A short press that is released after the recording has begun leaves the recording running. Both
// cases start that way and differ only in what ends the recording, which the panel must report as
// the stop reason.
TEST(DictationOrchestratorTest, HandsFreeRunsFromATapUntilTheNextTapOrTheLimit) {
    // The end step runs while the recording goes on hands-free. The expected stop reason is
    // compared with the optional value of the view model, so a missing reason fails the case as
    // well.
    struct Case {
        const char* name;
        std::function<void(DictationRig&)> end;
        std::optional<RecordingStopReason> expectedStopReason;
    };
    const std::vector<Case> cases = {
        {"a second tap",
         [](DictationRig& rig) {
             // The tap that ends the recording is as short as the one that began it: 100 ms is far
             // below the threshold, so it is not the length of the hold that stops the recording
             // here.
             rig.press();
             rig.clock.advance(100ms);
             rig.release();
         },
         RecordingStopReason::userRequested},
        {"the recording limit",
         [](DictationRig& rig) { emit rig.program->audioCapture.maximumDurationReached(); },
         RecordingStopReason::maximumDurationReached},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        rig.makeOrchestrator();
        // The helper waits until the recording runs. Were the key released before that, the
        // attempt would be dropped and would not turn into a hands-free recording.
        ASSERT_TRUE(rig.startRecording());
        // Released just short of the push-to-talk threshold: the recording goes on.
        rig.clock.advance(990ms);
        rig.release();
        ASSERT_TRUE(rig.speak(1.0));
        // The key is already up and a second of sound has been taken in, so only the hands-free
        // mode can still hold the recording open at this point.
        EXPECT_EQ(rig.state(), S::recording);

        c.end(rig);
        ASSERT_TRUE(rig.waitForEnd());
        EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
        EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
        // The reason is read after the dictation has ended, so the view model must keep it beyond
        // the end of the recording and must not clear it when the panel is hidden.
        EXPECT_EQ(rig.program->panel.viewModel().recordingStopReason(), c.expectedStopReason);
        EXPECT_TRUE(rig.alerts.empty());
    }
}

} // namespace
} // namespace pemroy

namespace pemroy {
namespace {

// The recorded file is recognised a second time after the release, and that result is preferred.
// When it fails, is blank or comes too late, the dictation still completes normally with the live
// words, and no alert is shown.
TEST(DictationOrchestratorTest, TheFileRecognitionWinsUnlessItFailsIsEmptyOrTooSlow) {
    // The log line is checked along with the text, since the text alone does not show that the
    // fallback was taken on purpose. In the first case chars=20 is the length of "Hello from the
    // file." with its spaces and full stop.
    struct Case {
        const char* name;
        std::function<void(DictationRig&)> arrange;
        QString expectedText;
        QString expectedLogLine;
    };
    // The three fallback cases share this line: the log does not tell a failed file pass from a
    // blank or a slow one.
    const QString fallback =
        QStringLiteral("Pipeline final transcription unavailable -> fallback to fast result");
    const std::vector<Case> cases = {
        {"the file pass finishes first", [](DictationRig&) {},
         QStringLiteral("Hello from the file."),
         QStringLiteral("Pipeline finalTranscriptionReady chars=20")},
        {"the file pass fails",
         [](DictationRig& rig) {
             // An error of the file pass must stay inside the pipeline. Had it reached the error
             // handling, the states would run through failed and an alert would appear, and both
             // are ruled out below.
             rig.fileScript.startError =
                 std::make_exception_ptr(VoiceInputError::sttFailed("apple", "engine gone"));
         },
         QStringLiteral("hello world"), fallback},
        {"the file pass hears nothing",
         [](DictationRig& rig) {
             // A space and a line break are not an empty string, so this case also demands that
             // the result is trimmed before it is judged empty.
             rig.fileScript = DictationRig::scriptOf({QStringLiteral(" \n")});
         },
         QStringLiteral("hello world"), fallback},
        {"the file pass takes longer than 20 seconds",
         [](DictationRig& rig) { rig.clock.setSleepsElapseAtOnce(true); },
         QStringLiteral("hello world"), fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        rig.makeOrchestrator();
        // Runs after the orchestrator has been made, so the file script and the clock setting must
        // be looked up when the dictation needs them, not when the orchestrator is built.
        c.arrange(rig);
        ASSERT_TRUE(rig.dictate());
        EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
        EXPECT_EQ(rig.fieldText(), c.expectedText);
        EXPECT_TRUE(rig.logContains(c.expectedLogLine));
        // The file pass gets 20 seconds.
        EXPECT_EQ(rig.clock.requestedSleeps(), std::vector<std::chrono::nanoseconds>{20s});
        EXPECT_TRUE(rig.alerts.empty());
    }
}

// Each case breaks the dictation at a different point, and they all have to end alike: failed,
// then ready, with one alert, the microphone closed, no active pipeline, no panel and an empty
// field. What differs is the error, the wording and the number of buttons.
TEST(DictationOrchestratorTest, EveryFailurePassesThroughFailedToReadyWithItsAlert) {
    // An empty expectedTitle means that the title is not checked. The text is compared by a
    // fragment, because the rest of it is localized wording around the cause.
    struct Case {
        const char* name;
        std::function<void(DictationRig&)> arrange;
        // How much the user says before releasing; none: the recording never starts.
        std::optional<qint64> spokenFrames;
        VoiceInputError::Case expectedError;
        QString expectedTitle;
        QString expectedTextFragment;
        int expectedButtons;
    };
    DictationRig::settle();
    const QString notRecognized = test::text(QStringLiteral("dictation.alert.notRecognizedTitle"));
    // Sound is counted in frames at 16000 a second: 4000 frames are a quarter of a second and fall
    // under the half second that a recording needs, while 16000 frames are a full second and pass
    // that check, so the later faults can show.
    const std::vector<Case> cases = {
        {"a recording under half a second", [](DictationRig&) {}, 4000,
         VoiceInputError::Case::recordingTooShort, notRecognized, QStringLiteral("Ctrl+Alt+Space"),
         1},
        {"nothing recognised",
         [](DictationRig& rig) {
             // Both recognitions have to come back empty. With the live words left in place the
             // dictation would fall back to them and complete, and there would be no failure to
             // check.
             rig.setLiveWords({});
             rig.fileScript = DictationRig::scriptOf({});
         },
         16000, VoiceInputError::Case::silentAudio, notRecognized, QStringLiteral("Ctrl+Alt+Space"),
         1},
        {"the live recognition cannot start",
         [](DictationRig&) {
             SimSpeechRecognizerScript script;
             script.startError =
                 std::make_exception_ptr(VoiceInputError::sttFailed("apple", "engine busy"));
             // Goes to the speech engine and not to rig.fileScript, so it is the live session that
             // refuses to start. The recording is still made, and the failure is there once the
             // key has been released.
             simSpeechEngine().setRecognizerScript(script);
         },
         16000, VoiceInputError::Case::sttFailed, QString(), QStringLiteral("engine busy"), 1},
        {"the microphone cannot be opened",
         [](DictationRig&) { simAudioInput().setOpenFailure(QStringLiteral("device vanished")); },
         std::nullopt, VoiceInputError::Case::sttFailed, QString(),
         QStringLiteral("device vanished"), 1},
        {"the live recognition fails at the end",
         [](DictationRig&) {
             // The session hears "hi" and fails only when it is finalized. The file script is left
             // alone, so this also shows that a failed live session ends the dictation and is not
             // covered up by the file recognition.
             SimSpeechRecognizerScript script = DictationRig::scriptOf({QStringLiteral("hi")});
             script.finalizeError =
                 std::make_exception_ptr(VoiceInputError::sttFailed("apple", "decoder crashed"));
             simSpeechEngine().setRecognizerScript(script);
         },
         16000, VoiceInputError::Case::sttFailed, QString(), QStringLiteral("decoder crashed"), 1},
        {"the text cannot be inserted",
         [](DictationRig& rig) {
             // Only one clipboard write is refused: enough to make the insertion into the web area
             // fail, while the next write is accepted and leaves the text on the clipboard, where
             // the end of this test looks for it.
             rig.field->role = AccessibilityRole::webArea;
             simPasteboard().setRefusedWrites(1);
             // Answers the alert with its first button, which for this failure opens the
             // accessibility settings; the opened pane is checked at the end.
             rig.alertAnswer = ModalAlert::kFirstButtonResponse;
         },
         16000, VoiceInputError::Case::pasteFailed, QString(),
         test::text(QStringLiteral("dictation.alert.pasteFailedHint")), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        // The faults have to be in place before the first press. Here they are even set before the
        // orchestrator exists, so nothing it does while starting can miss them.
        c.arrange(rig);
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        // When the microphone cannot be opened there is no recording to wait for. The press alone
        // leads to the failure, and the key is never released.
        if (!c.spokenFrames) {
            rig.press();
        } else {
            ASSERT_TRUE(rig.startRecording());
            // The rig is told whether the live session has started, because one of the cases makes
            // exactly that start fail.
            ASSERT_TRUE(rig.speakFrames(*c.spokenFrames, rig.liveRecognition->isStarted()));
            // Well above the one second threshold, so that the release ends the recording and does
            // not leave it running hands-free.
            rig.clock.advance(1500ms);
            rig.release();
        }
        ASSERT_TRUE(rig.waitForEnd());
        // The last entry is the ready state that ended the wait, so failed has to stand directly
        // before it.
        EXPECT_EQ(rig.states[rig.states.size() - 2], S::failed);
        ASSERT_TRUE(rig.program->stateMachine.lastError().has_value());
        EXPECT_EQ(rig.program->stateMachine.lastError()->errorCase(), c.expectedError);
        ASSERT_EQ(rig.alerts.size(), 1u);
        if (!c.expectedTitle.isEmpty()) {
            EXPECT_EQ(rig.alerts[0].title, c.expectedTitle);
        }
        // On a mismatch the whole alert text is printed, as the fragment alone would not show what
        // was said in its place.
        EXPECT_TRUE(rig.alerts[0].informativeText.contains(c.expectedTextFragment))
            << rig.alerts[0].informativeText.toStdString();
        EXPECT_EQ(rig.alerts[0].buttons.size(), c.expectedButtons);
        // Nothing of the failed dictation keeps running or lands in the field.
        EXPECT_FALSE(simAudioInput().isCapturing());
        EXPECT_EQ(orchestrator.levelTimer(), nullptr);
        EXPECT_FALSE(orchestrator.pipelineGeneration().activeId.has_value());
        EXPECT_FALSE(rig.program->panel.panel()->isVisible());
        EXPECT_EQ(rig.fieldText(), QString());
        EXPECT_TRUE(rig.logContains(QStringLiteral("Error: ")));
        if (c.expectedError == VoiceInputError::Case::pasteFailed) {
            // The text waits on the clipboard and the first button opened the settings.
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("Hello from the file."));
            EXPECT_EQ(rig.openedPanes,
                      std::vector<DesktopSettings::Pane>{DesktopSettings::Pane::accessibility});
        }
    }
}

// An application that was reached and did not take the text is no matter of settings: the
// alert says what happened and that the text is on the clipboard, and offers only to close.
TEST(DictationOrchestratorTest, TextTheApplicationDidNotTakeIsToldWithoutSettings) {
    // The change is made to the simulated field alone; the clipboard and the recognitions work as
    // usual, so the failure comes from the application's side. More than one expected text means
    // that the alert must contain them all.
    struct Case {
        const char* name;
        std::function<void(SimElement&)> arrange;
        QStringList expectedTexts;
        // A refusal is no matter of a slow application.
        QStringList unexpectedTexts = {};
    };
    DictationRig::settle();
    const std::vector<Case> cases = {
        {"a field that cannot be edited",
         [](SimElement& field) { field.editable = false; },
         {test::text(QStringLiteral("output.paste.notEditable"))}},
        {"a field that drops every edit",
         [](SimElement& field) {
             // Both ways into the field have to be closed. The direct write is ignored here and
             // the paste has no effect; with only the direct write turned down the text would
             // still arrive by the paste.
             field.selectedTextWrites = SimWriteResponse::ignore;
             field.appliesPaste = false;
         },
         {test::text(QStringLiteral("output.paste.notApplied")),
          test::text(QStringLiteral("dictation.alert.pasteRefusedHint"))},
         {test::text(QStringLiteral("dictation.alert.pasteNotConfirmedHint"))}},
        {"an application that answers too slowly",
         [](SimElement& field) { field.selectedTextWrites = SimWriteResponse::timeOut; },
         {test::text(QStringLiteral("output.paste.unconfirmed")),
          test::text(QStringLiteral("dictation.alert.pasteNotConfirmedHint"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        c.arrange(*rig.field);
        // The same answer opened the accessibility settings in the previous test. Here the first
        // button is the only one, and choosing it must open nothing.
        rig.alertAnswer = ModalAlert::kFirstButtonResponse;
        rig.makeOrchestrator();
        ASSERT_TRUE(rig.dictate());
        ASSERT_TRUE(rig.program->stateMachine.lastError().has_value());
        EXPECT_EQ(rig.program->stateMachine.lastError()->errorCase(),
                  VoiceInputError::Case::pasteFailed);
        ASSERT_EQ(rig.alerts.size(), 1u);
        for (const QString& expected : c.expectedTexts) {
            EXPECT_TRUE(rig.alerts[0].informativeText.contains(expected))
                << rig.alerts[0].informativeText.toStdString();
        }
        for (const QString& unexpected : c.unexpectedTexts) {
            EXPECT_FALSE(rig.alerts[0].informativeText.contains(unexpected))
                << rig.alerts[0].informativeText.toStdString();
        }
        // This hint sends the user to the settings, which would be wrong advice for an application
        // that was reached.
        EXPECT_FALSE(rig.alerts[0].informativeText.contains(
            test::text(QStringLiteral("dictation.alert.pasteFailedHint"))));
        EXPECT_EQ(rig.alerts[0].buttons.size(), 1);
        EXPECT_TRUE(rig.openedPanes.empty());
        EXPECT_EQ(rig.fieldText(), QString());
        EXPECT_EQ(simPasteboard().string(), QStringLiteral("Hello from the file."));
    }
}

// After a failed insertion the text waits on the clipboard as the insertion left it: marked, so
// that a clipboard manager keeps none of it, and watched for the application's late request. The
// alert says that it is there only when it is: a clipboard that refuses every write still holds
// the user's own copy.
TEST(DictationOrchestratorTest, TheAlertSaysTheTextIsOnTheClipboardOnlyWhenItIs) {
    DictationRig::settle();
    struct Case {
        const char* name;
        int refusedWrites;
        QString hint;
    };
    // A count of 1000 is far more than one dictation writes, so the clipboard refuses both the
    // paste and the later attempt to leave the text there. With 0 refusals the insertion fails
    // only because the field drops it.
    for (const Case& c : {Case{"the clipboard takes the text", 0,
                               QStringLiteral("dictation.alert.pasteRefusedHint")},
                          Case{"the clipboard refuses every write", 1000,
                               QStringLiteral("dictation.alert.textNotOnClipboardHint")}}) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        rig.field->selectedTextWrites = SimWriteResponse::ignore;
        rig.field->appliesPaste = false;
        rig.makeOrchestrator();
        simPasteboard().setRefusedWrites(c.refusedWrites);
        ASSERT_TRUE(rig.dictate());
        ASSERT_EQ(rig.alerts.size(), 1u);
        const QString& told = rig.alerts[0].informativeText;
        EXPECT_TRUE(told.contains(test::text(c.hint))) << told.toStdString();
        // Both hints claim that the text is on the clipboard. With 0 refused writes exactly one of
        // them, the refused hint, must appear; with 1000 the condition is false for both, so
        // neither may.
        for (const char* claim :
             {"dictation.alert.pasteRefusedHint", "dictation.alert.pasteFailedHint"}) {
            EXPECT_EQ(told.contains(test::text(QString::fromLatin1(claim))),
                      c.refusedWrites == 0 && QLatin1String(claim) == c.hint)
                << told.toStdString();
        }
        if (c.refusedWrites == 0) {
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("Hello from the file."));
            // The string alone would not tell the marked text from a plain copy. The mark is a
            // type on the first clipboard item, so the list is checked for being empty before its
            // first entry is read.
            ASSERT_FALSE(simPasteboard().itemTypes().empty());
            EXPECT_TRUE(
                simPasteboard().itemTypes()[0].contains(ClipboardPasteInserter::transientType));
        } else {
            EXPECT_EQ(simPasteboard().string(), QStringLiteral("the user's clipboard"));
        }
    }
}

// A field that shows the text after the paste was reported missing: the alert closes by itself
// and the user's clipboard comes back. Once the user has answered an alert, the field is no
// longer watched: what it shows then may be the user's own paste.
TEST(DictationOrchestratorTest, TextThatAppearsWhileTheAlertIsShownWithdrawsIt) {
    DictationRig::settle();
    // Both runs start with the same failed insertion. The only difference is whether the text
    // turns up in the field while the alert is open.
    for (const bool appears : {true, false}) {
        SCOPED_TRACE(appears ? "the text appears" : "the text never appears");
        DictationRig rig;
        rig.field->selectedTextWrites = SimWriteResponse::ignore;
        rig.field->appliesPaste = false;
        bool withdrawn = false;
        // The rig calls this while the alert waits for its answer, so the field is changed at the
        // very time it is being watched. The failed assertion would leave only this lambda, not
        // the test; the comparison of withdrawn further down then catches it for the first run.
        rig.whileAlertIsShown = [&](const ModalAlert::Content& content) {
            ASSERT_TRUE(content.withdrawnWhenSeen);
            if (appears) {
                // Plays the slow application: the text is put into the field directly, after the
                // insertion has already been reported as failed.
                rig.field->insertAtSelection(QStringLiteral("Hello from the file."));
            }
            withdrawn =
                test::spinUntil([&] { return content.withdrawnWhenSeen->seen(); },
                                test::scaled(std::chrono::milliseconds(appears ? 30000 : 300)));
        };
        rig.makeOrchestrator();
        ASSERT_TRUE(rig.dictate());
        ASSERT_EQ(rig.alerts.size(), 1u);
        EXPECT_EQ(withdrawn, appears);
        // Once the text is seen in the field the clipboard copy is no longer needed and the user's
        // own content returns. Otherwise the dictated text stays there, ready to be pasted by
        // hand.
        EXPECT_EQ(simPasteboard().string(), appears ? QStringLiteral("the user's clipboard")
                                                    : QStringLiteral("Hello from the file."));
        // Answered: the watch is over.
        EXPECT_TRUE(rig.alerts[0].withdrawnWhenSeen->ended());
    }
}

// An open alert does not block the hotkey, so further dictations can start and fail beneath it.
// Those failures are only logged; without that, alerts for the same cause would pile up.
TEST(DictationOrchestratorTest, AFailureWhoseAlertIsShownStacksNoSecondAlert) {
    DictationRig rig;
    rig.makeOrchestrator();
    // Too short: a quarter of a second of sound, released after the hold threshold.
    const auto failTooShort = [&rig] {
        ASSERT_TRUE(rig.startRecording());
        ASSERT_TRUE(rig.speakFrames(4000));
        rig.clock.advance(1500ms);
        rig.release();
        ASSERT_TRUE(rig.waitForEnd());
    };
    int failuresUnderTheAlert = 0;
    rig.whileAlertIsShown = [&](const ModalAlert::Content&) {
        // Twice more while the first alert waits for its answer.
        if (failuresUnderTheAlert == 0) {
            failuresUnderTheAlert = 2;
            // The recorded states are emptied before each further attempt, so that the list
            // describes that attempt alone and holds no end left over from an earlier one.
            rig.states.clear();
            failTooShort();
            rig.states.clear();
            failTooShort();
        }
    };
    failTooShort();
    EXPECT_EQ(failuresUnderTheAlert, 2);
    // The rig records each alert that is shown, so the three failures up to here must have left
    // one entry.
    EXPECT_EQ(rig.alerts.size(), 1u);
    EXPECT_TRUE(rig.logContains(QStringLiteral("The alert of this failure is already shown")));

    // Once it is answered, the next failure has its alert again.
    rig.states.clear();
    failTooShort();
    ASSERT_EQ(rig.alerts.size(), 2u);
    // Equality of the whole content shows that being suppressed has changed neither the wording
    // nor the buttons of the next alert.
    EXPECT_EQ(rig.alerts[1], rig.alerts[0]);
}

TEST(DictationOrchestratorTest, TheSpeechModelIsCheckedForTheLocaleTheRecogniserUses) {
    // A recording needs a locale that the recogniser offers and whose model is installed. With
    // en-US chosen and only en-GB offered, en-GB is used and its model is looked for, so the
    // dictation runs. With ja-JP offered but only en-US installed, an alert names the missing
    // language and nothing is recorded.
    struct Case {
        const char* name;
        QStringList preferredLanguages;
        QString sttLocale;
        QStringList supported;
        QStringList installed;
        bool expectRecording;
        QString expectedAlertFragment;
    };
    const QStringList english = {QStringLiteral("en-US")};
    const QStringList british = {QStringLiteral("en-GB")};
    const std::vector<Case> cases = {
        // The automatic setting on a system in none of the six languages records in English.
        {"automatic on a German system",
         {QStringLiteral("de-DE")},
         QStringLiteral("system"),
         english,
         english,
         true,
         QString()},
        // The recogniser uses the closest locale it offers; that is the model to look for.
        {"English recognised as British English",
         {QStringLiteral("en-GB")},
         QStringLiteral("en-US"),
         british,
         british,
         true,
         QString()},
        {"automatic with British English only",
         {QStringLiteral("en-GB")},
         QStringLiteral("system"),
         british,
         british,
         true,
         QString()},
        {"Japanese without its model",
         {QStringLiteral("en-US")},
         QStringLiteral("ja-JP"),
         {QStringLiteral("en-US"), QStringLiteral("ja-JP")},
         english,
         false,
         QStringLiteral("日本語")},
        // No package brings a language the recogniser does not offer: the alert names the
        // languages it does.
        {"Japanese on a recogniser of US English only",
         {QStringLiteral("en-US")},
         QStringLiteral("ja-JP"),
         english,
         english,
         false,
         QStringLiteral("English (US)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        // Languages, setting and models are all fixed before the orchestrator is made, so the
        // check on the first press sees the arranged system.
        simLanguages().setPreferredLanguages(c.preferredLanguages);
        platform().defaults->setString(settings_keys::sttLocale, c.sttLocale);
        simSpeechEngine().setSupportedLocales(c.supported);
        simSpeechEngine().setInstalledLocales(c.installed);
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        if (c.expectRecording) {
            ASSERT_TRUE(rig.dictate());
            EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
            EXPECT_TRUE(rig.alerts.empty());
            continue;
        }
        rig.press();
        // The model is checked only after the press has been handled by the event loop, so the
        // alert has to be waited for.
        ASSERT_TRUE(test::spinUntil([&rig] { return !rig.alerts.empty(); }));
        EXPECT_TRUE(rig.alerts[0].informativeText.contains(c.expectedAlertFragment));
        // No session was opened and the state never left ready; the next press tries again.
        EXPECT_TRUE(simSpeechEngine().recognitions().isEmpty());
        // Unlike the failures tested above, this one does not pass through failed: the recorded
        // states hold nothing but the ready they begin with. That is why the test waits for the
        // alert and not for the end of a dictation.
        EXPECT_EQ(names(rig.states), names({S::ready}));
        EXPECT_FALSE(orchestrator.recordingStartedByCurrentPress());
        rig.release();
        // A refused attempt must not block the hotkey, and its answered alert must not suppress
        // the next one, so a second press yields a second alert.
        rig.press();
        ASSERT_TRUE(test::spinUntil([&rig] { return rig.alerts.size() == 2; }));
    }
}

// Between the press and the recording there is work that runs through the event loop. A release or
// a new press in that gap has to cancel the waiting attempt, which then opens no session, shows no
// alert and leaves no state behind.
TEST(DictationOrchestratorTest, AnAttemptReleasedOrReplacedBeforeRecordingEndsSilently) {
    {
        SCOPED_TRACE("released before recording starts");
        DictationRig rig;
        rig.makeOrchestrator();
        rig.press();
        // This is as short as a tap that would start hands-free recording, but here the recording
        // is not running yet, so the release drops the attempt.
        rig.clock.advance(100ms);
        rig.release();
        // Gives queued work of the dropped attempt its chance to run. Without this the checks for
        // nothing having happened would pass too early.
        DictationRig::settle();
        EXPECT_EQ(names(rig.states), names({S::ready}));
        EXPECT_TRUE(simSpeechEngine().recognitions().isEmpty());
        EXPECT_TRUE(rig.alerts.empty());
    }
    {
        SCOPED_TRACE("pressed again before recording starts");
        DictationRig rig;
        rig.makeOrchestrator();
        // All three calls come without the event loop running in between, so the first attempt is
        // still waiting when the second one replaces it.
        rig.press();
        rig.release();
        rig.press();
        ASSERT_TRUE(rig.waitFor(S::recording));
        DictationRig::settle();
        // Only the second attempt opened its live session and its second pass.
        EXPECT_EQ(simSpeechEngine().recognitions().size(), 2);
        EXPECT_TRUE(rig.orchestrator->recordingStartedByCurrentPress());
    }
}

// A pipeline may go on only as long as it is the active one. In the first block two stops compete
// for the same recording; in the second an error ends the dictation while the text is still with
// the language model.
TEST(DictationOrchestratorTest, AStalePipelineNeverTouchesStatePanelOrClipboard) {
    {
        SCOPED_TRACE("a second stop before the pipeline has started");
        DictationRig rig;
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        ASSERT_TRUE(rig.startRecording());
        ASSERT_TRUE(rig.speak(1.0));
        // The event loop does not run between the two calls, so the second stop arrives before the
        // first has got any further. If both led to an insertion, the text would stand in the
        // field twice and the states would repeat.
        orchestrator.stopRecordingAndTranscribe(RecordingStopReason::maximumDurationReached);
        orchestrator.stopRecordingAndTranscribe(RecordingStopReason::userRequested);
        ASSERT_TRUE(rig.waitForEnd());
        DictationRig::settle();
        EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
        EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
        EXPECT_TRUE(rig.alerts.empty());
    }
    {
        SCOPED_TRACE("an error while the text is processed");
        DictationRig rig;
        simLanguageModel().setAvailability(LanguageModelAvailability::available);
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        // The error is raised from inside the model's reply, so it strikes while the pipeline
        // waits for that reply. The reply itself is a good one, which makes sure that the text is
        // dropped because the pipeline is stale and not because the model failed.
        simLanguageModel().setResponder([&orchestrator](const SimLanguageModelCall&) {
            orchestrator.handleError(VoiceInputError::encodingFailed(QStringLiteral("meanwhile")));
            return SimLanguageModelReply::answer(QStringLiteral("Hello from the model."));
        });
        // The count of changes is kept, not the content: a write that is afterwards undone would
        // leave the same string but raise the count.
        const qint64 clipboardChanges = simPasteboard().changeCount();
        ASSERT_TRUE(rig.dictate());
        DictationRig::settle();
        using enum DictationState;
        // Nothing may follow the ready after failed. A stale pipeline that went on would add
        // pasting or completed to this list.
        EXPECT_EQ(names(rig.states),
                  names({ready, recording, encoding, transcribing, processing, failed, ready}));
        EXPECT_EQ(rig.alerts.size(), 1u);
        EXPECT_EQ(rig.fieldText(), QString());
        EXPECT_EQ(simPasteboard().changeCount(), clipboardChanges);
        EXPECT_FALSE(rig.program->panel.panel()->isVisible());
        EXPECT_FALSE(rig.logContains(QStringLiteral("Pipeline completed")));
    }
}

TEST(DictationOrchestratorTest, ARefusedStateChangeLeavesTheTextOnTheClipboard) {
    // The state at which the machine is sent back to ready. From there the pipeline's next step is
    // not allowed: after transcribing it is the step to processing that is refused, after
    // processing the step to pasting.
    struct Case {
        const char* name;
        DictationState interfereAt;
    };
    for (const Case& c :
         {Case{"processing refused", S::transcribing}, Case{"pasting refused", S::processing}}) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        DictationStateMachine& machine = rig.program->stateMachine;
        // Something else moves the dictation on behind the pipeline's back.
        QObject::connect(&machine, &DictationStateMachine::currentStateChanged, &machine,
                         [&machine, at = c.interfereAt](DictationState state) {
                             // Acts only on the arranged state. The change to ready raises this
                             // signal again, and the comparison keeps that second call from doing
                             // anything.
                             if (state == at) {
                                 machine.transition(DictationState::ready);
                             }
                         });
        ASSERT_TRUE(rig.startRecording());
        ASSERT_TRUE(rig.speak(1.0));
        rig.clock.advance(1500ms);
        rig.release();
        // The release reaches the orchestrator through the event loop: the pipeline has run
        // once the recording has been encoded and no pipeline is active any more.
        ASSERT_TRUE(test::spinUntil([&rig, &orchestrator] {
            // Waiting for ready would stop too early, as the machine is set to ready while the
            // pipeline is still at work. The missing pipeline id is not enough either, because
            // there is none before the pipeline starts; only both conditions together mark its
            // end.
            return std::find(rig.states.begin(), rig.states.end(), S::encoding) !=
                       rig.states.end() &&
                   !orchestrator.pipelineGeneration().activeId.has_value();
        }));
        DictationRig::settle();
        // The refusal comes without an error, so no alert tells the user anything. The text must
        // not be lost all the same, and the clipboard is where it is kept.
        EXPECT_EQ(simPasteboard().string(), QStringLiteral("Hello from the file."));
        EXPECT_EQ(rig.fieldText(), QString());
        EXPECT_FALSE(simAudioInput().isCapturing());
        EXPECT_TRUE(rig.logContains(QStringLiteral("text left on the clipboard")));
        EXPECT_TRUE(rig.alerts.empty());
        EXPECT_EQ(rig.state(), S::ready);
    }
}

TEST(DictationOrchestratorTest, TheTextGoesToTheFieldTheClipboardOrTheComposer) {
    // Whether the composer takes the text is decided by a receiver being connected to the signal,
    // not by its being visible. The last case has a visible composer without a receiver, and the
    // text then goes into the field as if there were no composer.
    struct Case {
        const char* name;
        bool autoPaste;
        bool composerVisible;
        bool composerAcceptsText;
        QString expectedField;
        QString expectedClipboard;
        QStringList expectedComposer;
    };
    const QString text = QStringLiteral("Hello from the file.");
    const QString userClipboard = QStringLiteral("the user's clipboard");
    // The user's clipboard stays as it was wherever the text reaches its goal, be it the field or
    // the composer. With automatic paste off it is replaced, since the clipboard is then the only
    // place that holds the text.
    const std::vector<Case> cases = {
        {"pasted automatically", true, false, false, text, userClipboard, {}},
        {"automatic paste off", false, false, false, QString(), text, {}},
        {"the composer is open", true, true, true, QString(), userClipboard, {text}},
        {"the composer is open but takes no text", true, true, false, text, userClipboard, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        // Written before the orchestrator is made, so the dictation finds the setting already in
        // place.
        platform().defaults->setBool(settings_keys::autoPaste, c.autoPaste);
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        QStringList composer;
        // The value is captured by copy, so the callback does not depend on the loop variable and
        // can be called at any point of the dictation.
        orchestrator.isTranslationComposerVisible = [visible = c.composerVisible] {
            return visible;
        };
        if (c.composerAcceptsText) {
            QObject::connect(&orchestrator, &DictationOrchestrator::dictatedTextForComposer,
                             [&composer](const QString& dictated) { composer.append(dictated); });
        }
        ASSERT_TRUE(rig.dictate());
        EXPECT_EQ(rig.fieldText(), c.expectedField);
        EXPECT_EQ(simPasteboard().string(), c.expectedClipboard);
        EXPECT_EQ(composer, c.expectedComposer);
        // Text for the composer goes from transcribing straight to completed: it is neither
        // processed nor pasted, so those two states must be absent.
        const std::vector<DictationState> expectedStates =
            c.expectedComposer.isEmpty()
                ? DictationRig::completedDictation()
                : std::vector<DictationState>{S::ready,        S::recording, S::encoding,
                                              S::transcribing, S::completed, S::ready};
        EXPECT_EQ(names(rig.states), names(expectedStates));
    }
}

// What the recording works with is collected when it starts, from the application that has the
// focus at that moment. The second half turns that collection into the input for the text
// processing.
TEST(DictationOrchestratorTest, ARecordingStartsWithTheTargetsProfileVocabularyAndRules) {
    DictationRig rig;
    // Built on the same defaults and events as the rig, so what is stored here is what the
    // orchestrator finds.
    SettingsStore settings(*platform().defaults, rig.events);
    // Stored without an application, these entries apply everywhere, while the next call adds a
    // term for the text editor alone. Both have to turn up in the context of a recording made in
    // that editor.
    settings.replaceVocabularyScope(
        std::nullopt, std::nullopt, {QStringLiteral("Kubernetes")},
        {TermReplacement{QStringLiteral("cube"), QStringLiteral("Kube")}});
    settings.setAppVocabulary(QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"),
                              {QStringLiteral("Pemroy")});
    const SimApplicationRef textEditor = simDesktop().addApplication(
        200, QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor"));
    const SimElementRef textArea =
        simDesktop().addElement(textEditor, AccessibilityRole::textArea, QStringLiteral("Dear "));
    // The focus has to move before the recording starts, because the target application is taken
    // from it. The field that the rig brought along is not used in this test.
    simDesktop().focus(textEditor, textArea);
    DictationOrchestrator& orchestrator = rig.makeOrchestrator();

    ASSERT_TRUE(rig.startRecording());
    ASSERT_TRUE(orchestrator.recordingSessionContext().has_value());
    // A copy, so that the checks and the later calls work on the values of the start of the
    // recording even if the orchestrator drops its own.
    const RecordingSessionContext context = *orchestrator.recordingSessionContext();
    EXPECT_EQ(context.targetApp,
              (AppContext{QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")}));
    EXPECT_EQ(context.matchedProfile.profileKey, QStringLiteral("code"));
    EXPECT_EQ(context.sttLocale, SpeechRecognitionLocale::english);
    // The order matters: terms of the application come before those that apply everywhere.
    EXPECT_EQ(context.vocabulary.llmVocabulary,
              (QStringList{QStringLiteral("Pemroy"), QStringLiteral("Kubernetes")}));
    ASSERT_EQ(context.approvedCorrectionRules.size(), 1);
    EXPECT_EQ(context.approvedCorrectionRules[0].replacement, QStringLiteral("Kube"));
    EXPECT_FALSE(context.phoneticTerms.isEmpty());
    // The live session is told the vocabulary.
    EXPECT_EQ(rig.liveRecognition->configuration().locale, QStringLiteral("en-US"));

    // Processing gets the rules as dictionary entries and, when asked for, the text before
    // the caret of the field the dictation is for.
    for (const bool withFocusedText : {false, true}) {
        SCOPED_TRACE(withFocusedText ? "focused text on" : "focused text off");
        // Changed while the same context is reused, so the setting has to be read when the
        // processing context is built; it is not frozen at the start of the recording.
        platform().defaults->setBool(settings_keys::focusedTextContext, withFocusedText);
        const ProcessingContext processing =
            orchestrator.buildProcessingContext(context, simDesktop().application(200)->identity);
        ASSERT_EQ(processing.userDictionary.size(), 1);
        EXPECT_EQ(processing.userDictionary[0].phrase, QStringLiteral("cube"));
        EXPECT_EQ(processing.userDictionary[0].category, QStringLiteral("approved-correction"));
        // Tells the processing that the rules are applied by fixed replacement, so the dictionary
        // entries are not left to the language model alone.
        EXPECT_TRUE(processing.dictionaryAppliedDeterministically);
        EXPECT_EQ(processing.locale.identifier(), QStringLiteral("en-US"));
        // With the setting off the value must be absent, not an empty string. With it on, the text
        // is "Dear ", including its space at the end.
        EXPECT_EQ(processing.previousContext,
                  withFocusedText ? std::optional<QString>(QStringLiteral("Dear ")) : std::nullopt);
    }
}

// Needs no recording, so the services are put together by hand in place of a rig, and the
// orchestrator is only asked for its texts.
TEST(DictationOrchestratorTest, AlertTextsNameTheConfiguredHotkeyAndTheFailure) {
    // Declared first and therefore destroyed last: the objects below are built on this platform
    // and must not outlive it.
    test::ScopedPlatform platformScope;
    ApplicationEvents events;
    SettingsStore settings(*platform().defaults, events);
    // Stored before the hotkey is read below, so the expected hints are built from this
    // combination and not from the default one.
    platform().defaults->setInteger(settings_keys::hotkeyKeyCode, 2);            // D
    platform().defaults->setInteger(settings_keys::hotkeyModifierFlags, 0x1100); // Ctrl+Super
    Database history(Database::filePathIn(platformScope->dataDirectory),
                     Database::Location::privateDataDirectory);
    ProgramServices program(*platformScope, events, {});
    DictationServiceSet services(*platformScope, program, history, {});
    DictationOrchestrator orchestrator(services.services(), {});
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    const QString hotkey = HotkeyDisplayFormatter::displayString(settings.hotkeyConfiguration());
    struct Case {
        const char* name;
        VoiceInputError error;
        QString expectedText;
    };
    // A failure without a cause falls back to the general description of the error, while one that
    // carries a reason shows just that reason. For the first two errors the advice names the
    // hotkey, so the expected text is built with the same settings.
    const std::vector<Case> cases = {
        {"too short", VoiceInputError::recordingTooShort(320),
         DictationAlertHints::recordingTooShortHint(settings.hotkeyConfiguration(), localizer)},
        {"silence", VoiceInputError::silentAudio(),
         DictationAlertHints::silentAudioHint(settings.hotkeyConfiguration(), localizer)},
        {"recognition failed without a cause", VoiceInputError::sttFailed("apple", QString()),
         VoiceInputError::sttFailed("apple", QString()).errorDescription(localizer)},
        {"hotkey reason", VoiceInputError::hotkeyRegistrationFailed(QStringLiteral("taken")),
         QStringLiteral("taken")},
        // In the display language (English here), as every text of an alert.
        {"translation model", VoiceInputError::translationModelNotInstalled(QStringLiteral("en")),
         QStringLiteral("Prepare the translation model (en) in the settings window.")},
        {"selection not read", VoiceInputError::selectionCaptureFailed(),
         QStringLiteral("Check the selected text and try again.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orchestrator.alertDetailMessage(c.error), c.expectedText);
    }
    // The table compares with a hint made by the same helper, which would also match if the hotkey
    // were missing from both. These two lines therefore look at the text itself: the set hotkey
    // must be in it, and the sign of the Option key, which is not part of that hotkey, must not.
    EXPECT_TRUE(orchestrator.alertDetailMessage(VoiceInputError::silentAudio()).contains(hotkey));
    EXPECT_FALSE(orchestrator.alertDetailMessage(VoiceInputError::silentAudio()).contains(u'⌥'));
    // The duration of a too-short recording goes only to the log.
    EXPECT_TRUE(orchestrator.detailMessage(VoiceInputError::recordingTooShort(320))
                    .contains(QStringLiteral("320")));
    // Any other error is reported as a recognition failure of an unknown provider.
    const VoiceInputError reported = DictationOrchestrator::reportedError(
        std::make_exception_ptr(std::runtime_error("disk full")));
    // The message of the foreign exception becomes the cause of the new error, so "disk full"
    // still reaches the user and is not swallowed by a general text.
    EXPECT_EQ(reported.errorCase(), VoiceInputError::Case::sttFailed);
    EXPECT_EQ(reported.provider(), QStringLiteral("unknown"));
    EXPECT_EQ(orchestrator.alertDetailMessage(reported), QStringLiteral("disk full"));
}

} // namespace
} // namespace pemroy

namespace pemroy {
namespace {

// The file recognition delivers the sentence without capital letter and full stop, and the model
// answers with both. The text in the field can therefore only have come from the model.
TEST(DictationOrchestratorTest, TheLanguageModelsCleanUpIsWhatGetsInserted) {
    DictationRig rig;
    simLanguageModel().setAvailability(LanguageModelAvailability::available);
    simLanguageModel().setResponder([](const SimLanguageModelCall&) {
        return SimLanguageModelReply::answer(QStringLiteral("Hello from the file."));
    });
    rig.fileScript = DictationRig::scriptOf({QStringLiteral("hello from the file")});
    rig.makeOrchestrator();
    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
    // A lower bound, as the number of calls the processing makes for one text is not what is
    // tested here.
    EXPECT_GE(simLanguageModel().callCount(), 1);
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
    EXPECT_TRUE(rig.logContains(QStringLiteral("outputProvider=apple-foundation-model ")));
}

// A press while the last dictation is still being written records nothing; the user is told
// at once, in the panel, and the log says so, whether the text is still being made or already
// being pasted (the panel is hidden then, so that the paste goes where the user was). The
// dictation under way ends as it would have, and the next recording starts without the notice.
TEST(DictationOrchestratorTest, APressWhileTheLastDictationIsWrittenIsToldAndLogged) {
    // The stage in which the second press arrives. The same dictation is run for both, and only
    // the place where it is held up differs.
    struct Case {
        const char* name;
        DictationState stage;
    };
    for (const Case& c :
         {Case{"the text is made", S::processing}, Case{"the text is pasted", S::pasting}}) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        simLanguageModel().setAvailability(LanguageModelAvailability::available);
        simLanguageModel().setResponder([&c](const SimLanguageModelCall&) {
            // Half a second of delay keeps the dictation in processing long enough for the press
            // to arrive. For the other case the answer comes at once, so that the pasting stage is
            // reached without delay.
            return SimLanguageModelReply::answer(QStringLiteral("Hello from the file."),
                                                 c.stage == S::processing ? 500ms : 0ms);
        });
        // The paste waits, as for a busy application, until the test lets it go on.
        bool holdPaste = c.stage == S::pasting;
        rig.insertionWait = [&holdPaste, &rig](std::chrono::milliseconds,
                                               CancellationToken token) -> QCoro::Task<void> {
            // Takes the place of the pauses within the insertion and returns at once when nothing
            // is held. Looking at the state as well ends the loop if the dictation leaves pasting
            // in some other way, and the short sleeps give the event loop time to handle the
            // press.
            while (holdPaste && rig.state() == S::pasting) {
                co_await sleepFor(10ms, token);
            }
        };
        // Written by the paste, whose key press is one of the insertion's pauses.
        rig.field->selectedTextWrites = SimWriteResponse::refuse;
        rig.field->valueWrites = SimWriteResponse::refuse;
        rig.fileScript = DictationRig::scriptOf({QStringLiteral("hello from the file")});
        rig.makeOrchestrator();
        FloatingRecorderViewModel& panel = rig.program->panel.viewModel();
        ASSERT_TRUE(rig.startRecording());
        ASSERT_TRUE(rig.speak(1.0));
        rig.clock.advance(1200ms);
        rig.release();
        ASSERT_TRUE(rig.waitFor(c.stage)) << names(rig.states);
        // Counted once the dictation under way has opened its own sessions. The same number after
        // its end shows that the extra press opened none.
        const qsizetype recognitions = simSpeechEngine().recognitions().size();

        rig.press();
        ASSERT_TRUE(test::spinUntil([&panel] { return panel.pressedWhileProcessing(); }));
        EXPECT_EQ(panel.pressedWhileProcessingNotice(),
                  test::text(QStringLiteral("floatingRecorder.pressedWhileProcessingNotice")));
        const auto* notice = rig.program->panel.panel()->findChild<QWidget*>(
            QStringLiteral("pressedWhileProcessingNotice"));
        // The search returns null if the panel has no widget of this name, and the pointer is used
        // here and again after the next recording has started.
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->isVisible());
        // Matters most for the pasting case: the panel had been hidden for the paste and has to
        // come back to show the notice.
        EXPECT_TRUE(rig.program->panel.panel()->isVisible());
        EXPECT_TRUE(rig.logContains(
            QStringLiteral("Dictation hotkey pressed while the last dictation is still being "
                           "written (stage=%1)")
                .arg(toRaw(c.stage))));
        // Held beyond the threshold, so this release would end a recording if the press had begun
        // one. It must not disturb the dictation still being written.
        rig.clock.advance(1200ms);
        rig.release();
        // Let go only after the notice has been checked; until now the pasting case could not have
        // moved on.
        holdPaste = false;

        ASSERT_TRUE(rig.waitForEnd());
        EXPECT_EQ(names(rig.states), names(DictationRig::completedDictation()));
        EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
        EXPECT_EQ(simSpeechEngine().recognitions().size(), recognitions);
        EXPECT_TRUE(rig.alerts.empty());

        // The next recording has to clear the notice by itself, since nothing in this test resets
        // it.
        ASSERT_TRUE(rig.startRecording());
        EXPECT_FALSE(panel.pressedWhileProcessing());
        EXPECT_FALSE(notice->isVisible());
    }
}

} // namespace
} // namespace pemroy

namespace pemroy {
namespace {

// The recorded file of the latest dictation of `capture`, as its pipeline logged it.
QString latestRecordedFile(const AudioCaptureManager& capture) {
    // Only the latest 400 lines are searched, which is plenty for a test that asks right after its
    // dictation.
    const QStringList lines = platform().logStore->recentLines(400);
    // Goes from the newest line back, so that the first match belongs to the latest dictation and
    // not to an earlier one in the same log.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(QStringLiteral("Pipeline audioReady"));
        if (at >= 0) {
            // The search for the name begins at the message, and the 5 skips the characters of
            // "file=". The name ends at the next space: from "file=a.wav frames=8" it would take
            // "a.wav".
            const QString name = line->mid(line->indexOf(QStringLiteral("file="), at) + 5)
                                     .section(QLatin1Char(' '), 0, 0)
                                     .trimmed();
            return QDir(capture.recordingsDirectory()).filePath(name);
        }
    }
    // Empty when no pipeline has logged a recording; the caller has to check for this before it
    // uses the path.
    return QString();
}

// The recorded sound has to be deleted however the dictation ends. The cases cover the normal end,
// the way to the composer, which leaves the pipeline early, a failed recognition, and a pipeline
// that is no longer the active one.
TEST(DictationOrchestratorTest, NoRecordedFileOutlivesItsDictation) {
    struct Case {
        const char* name;
        // Gets the orchestrator as well, so it runs after that has been made, unlike the failure
        // cases further up.
        std::function<void(DictationRig&, DictationOrchestrator&)> arrange;
    };
    const std::vector<Case> cases = {
        {"completed", [](DictationRig&, DictationOrchestrator&) {}},
        {"sent to the composer",
         [](DictationRig&, DictationOrchestrator& orchestrator) {
             orchestrator.isTranslationComposerVisible = [] { return true; };
             // An empty receiver is enough: being connected is what makes the composer count as
             // taking the text.
             QObject::connect(&orchestrator, &DictationOrchestrator::dictatedTextForComposer,
                              [](const QString&) {});
         }},
        {"the live recognition fails at the end",
         [](DictationRig& rig, DictationOrchestrator&) {
             SimSpeechRecognizerScript script = DictationRig::scriptOf({QStringLiteral("hi")});
             script.finalizeError =
                 std::make_exception_ptr(VoiceInputError::sttFailed("apple", "decoder crashed"));
             simSpeechEngine().setRecognizerScript(script);
             // The file recognition gets the same failing script, so neither of the two passes can
             // bring the dictation to a normal end.
             rig.fileScript = script;
         }},
        {"an error while the text is processed leaves the pipeline stale",
         [](DictationRig&, DictationOrchestrator& orchestrator) {
             simLanguageModel().setAvailability(LanguageModelAvailability::available);
             simLanguageModel().setResponder([&orchestrator](const SimLanguageModelCall&) {
                 // Makes the pipeline stale while it waits for the model. It may no longer touch
                 // the state or the clipboard, but its recorded file still has to be removed.
                 orchestrator.handleError(VoiceInputError::encodingFailed(QStringLiteral("x")));
                 return SimLanguageModelReply::answer(QStringLiteral("Hello."));
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        c.arrange(rig, orchestrator);
        ASSERT_TRUE(rig.dictate());
        const QString recorded = latestRecordedFile(rig.program->audioCapture);
        // Without this check an empty path would pass the test, since no file exists under an
        // empty name.
        ASSERT_FALSE(recorded.isEmpty());
        // Waited for, because the deletion may come shortly after the state has returned to ready.
        EXPECT_TRUE(test::spinUntil([&recorded] { return !QFile::exists(recorded); }));
    }
}

} // namespace
} // namespace pemroy
