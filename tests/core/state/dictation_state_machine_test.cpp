/*
 * Checks the dictation state machine against a table of accepted edges written out by hand, then
 * its failure path, its raw names and its stage predicates. For the table, driveTo brings a new
 * machine to a starting state, one transition is tried, and the return value, the emitted states
 * and the final state are compared. completed and failed show up only in the signals, because the
 * machine moves on to ready by itself.
 */
#include "core/state/dictation_state_machine.h"
#include "support/scoped_platform.h"

#include <QSet>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using S = DictationState;

// Puts a machine into `state` along accepted edges (or through a failure for the transient
// states, which can only be observed, never stood in).
void driveTo(DictationStateMachine& machine, S state) {
    // The order matters, since each step is accepted only from the one before it. Reaching
    // encoding from a new machine takes ready, recording, encoding. Results are not checked here;
    // the caller asserts the state reached.
    const QList<S> road = {S::ready,        S::recording,  S::encoding,
                           S::transcribing, S::processing, S::pasting};
    if (state == S::idle) {
        return;
    }
    // These two lie off the main road: requestingPermission is entered straight from idle,
    // mentionSelecting only from recording.
    if (state == S::requestingPermission || state == S::mentionSelecting) {
        if (state == S::mentionSelecting) {
            machine.transition(S::ready);
            machine.transition(S::recording);
        }
        machine.transition(state);
        return;
    }
    for (const S step : road) {
        machine.transition(step);
        if (step == state) {
            return;
        }
    }
}

TEST(DictationStateMachineTest, EveryPairFollowsTheTable) {
    using Edges = QList<S>;
    // Keyed by target, with the states it may be entered from as the value. ready does not list
    // completed or failed: the machine takes those steps itself, and a caller may not ask for
    // them. Nothing leads back to idle.
    const QHash<S, Edges> sources = {
        {S::idle, {}},
        {S::requestingPermission, {S::idle}},
        {S::ready,
         {S::idle, S::requestingPermission, S::recording, S::encoding, S::transcribing,
          S::processing}},
        {S::recording, {S::ready, S::mentionSelecting}},
        {S::mentionSelecting, {S::recording}},
        {S::encoding, {S::recording}},
        {S::transcribing, {S::encoding}},
        {S::processing, {S::transcribing}},
        {S::pasting, {S::processing}},
        {S::completed, {S::pasting, S::transcribing}},
        {S::failed, allDictationStates()},
    };
    const QList<S> standable = {S::idle,         S::requestingPermission, S::ready,
                                S::recording,    S::mentionSelecting,     S::encoding,
                                S::transcribing, S::processing,           S::pasting};
    for (const S from : allDictationStates()) {
        for (const S to : allDictationStates()) {
            const bool expected = sources.value(to).contains(from);
            EXPECT_EQ(DictationStateMachine::isAllowed(from, to), expected)
                << toRaw(from).toStdString() << " -> " << toRaw(to).toStdString();
            // isAllowed has been checked for the pair by now. A live machine cannot start from
            // completed or failed, and entering failed has its own test below.
            if (!standable.contains(from) || to == S::failed) {
                continue;
            }
            DictationStateMachine machine;
            driveTo(machine, from);
            ASSERT_EQ(machine.currentState(), from) << toRaw(from).toStdString();
            QList<S> seen;
            // Connected after driveTo, so the states passed on the way are not recorded.
            QObject::connect(&machine, &DictationStateMachine::currentStateChanged,
                             [&seen](S state) { seen.append(state); });
            EXPECT_EQ(machine.transition(to), expected)
                << toRaw(from).toStdString() << " -> " << toRaw(to).toStdString();
            // A refused transition emits nothing. An accepted one emits its target, and completed
            // is followed by ready: transcribing to completed gives two signals and ends in ready,
            // while recording to pasting gives none and stays in recording.
            const QList<S> expectedSeen = !expected            ? QList<S>{}
                                          : to == S::completed ? QList<S>{S::completed, S::ready}
                                                               : QList<S>{to};
            EXPECT_EQ(seen, expectedSeen)
                << toRaw(from).toStdString() << " -> " << toRaw(to).toStdString();
            EXPECT_EQ(machine.currentState(), expected ? expectedSeen.last() : from);
        }
    }
}

TEST(DictationStateMachineTest, FailurePassesThroughFailedToReadyAndKeepsTheLastError) {
    test::ScopedPlatform platform;
    DictationStateMachine machine;
    QList<S> seen;
    QObject::connect(&machine, &DictationStateMachine::currentStateChanged,
                     [&seen](S state) { seen.append(state); });
    int signalled = 0;
    QObject::connect(&machine, &DictationStateMachine::currentStateChanged,
                     [&signalled](S) { ++signalled; });

    machine.transition(S::ready);
    machine.transitionToFailed(VoiceInputError::silentAudio());
    EXPECT_EQ(seen, (QList<S>{S::ready, S::failed, S::ready}));
    EXPECT_EQ(signalled, 3);
    EXPECT_EQ(machine.currentState(), S::ready);
    ASSERT_TRUE(machine.lastError().has_value());
    EXPECT_EQ(machine.lastError()->errorCase(), VoiceInputError::Case::silentAudio);

    // A newer failure replaces the stored error.
    machine.transitionToFailed(VoiceInputError::pasteFailed(QStringLiteral("x")));
    EXPECT_EQ(machine.lastError()->errorCase(), VoiceInputError::Case::pasteFailed);
    // A whole dictation that succeeds, skipping processing and pasting, must not clear the last
    // error.
    for (const S step : {S::recording, S::encoding, S::transcribing, S::completed}) {
        EXPECT_TRUE(machine.transition(step));
    }
    EXPECT_EQ(machine.lastError()->errorCase(), VoiceInputError::Case::pasteFailed);
}

TEST(DictationStateMachineTest, RawValuesAreTheCaseNames) {
    for (const S state : allDictationStates()) {
        EXPECT_EQ(dictationStateFromRaw(toRaw(state)), state);
    }
    EXPECT_EQ(toRaw(S::mentionSelecting), QStringLiteral("mentionSelecting"));
    // The lookup is case-sensitive, so a capitalised name gives no state.
    EXPECT_FALSE(dictationStateFromRaw(u"Ready").has_value());
}

// The composer and the recorder panel ask these three questions of the same states; a new
// state must land in each on purpose.
TEST(DictationStateMachineTest, StagesOfADictationAreNamedOnce) {
    // The sets nest: four processing stages, six with the panel, seven under way. idle, ready,
    // completed and failed belong to none, so all three predicates must be false for them.
    const QSet<S> processing = {S::encoding, S::transcribing, S::processing, S::pasting};
    const QSet<S> panel = processing + QSet<S>{S::recording, S::mentionSelecting};
    const QSet<S> underWay = panel + QSet<S>{S::requestingPermission};
    for (const S state : allDictationStates()) {
        SCOPED_TRACE(toRaw(state).toStdString());
        EXPECT_EQ(isProcessingStage(state), processing.contains(state));
        EXPECT_EQ(dictationUsesPanel(state), panel.contains(state));
        EXPECT_EQ(isDictationUnderWay(state), underWay.contains(state));
    }
}

} // namespace
} // namespace pemroy
