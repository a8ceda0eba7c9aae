/*
 * Runs a final recognition pass against a time limit and checks which text the coordinator hands
 * back: the final one, or the fast one given as fallback. Small factories build recognizers that
 * answer, throw or hang, and a manual clock replaces the real timer, so the 20 s limit costs no
 * waiting. A helper starts the coordinator, spins the event loop until its task is ready, and
 * turns the result or a cancellation into a plain value. The tests then check the chosen text, the
 * clock's sleeps, and a counter showing that a hanging recognizer was really cancelled.
 */
#include "core/stt/final_transcription_coordinator.h"

#include "platform/support/async/async_queue.h"
#include "platform/support/async/cancellation_error.h"
#include "support/event_loop_spin.h"
#include "support/manual_clock.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <new>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Recognize = FinalTranscriptionCoordinator::Recognize;

TranscriptionResult resultOf(const QString& text) {
    return TranscriptionResult{.text = text, .provider = QStringLiteral("apple")};
}

// Takes the text by value because the coroutine suspends before using it: the frame must own its
// copy, since a reference could dangle by the time it resumes.
QCoro::Task<TranscriptionResult> answerLater(QString text) {
    co_await QCoro::sleepFor(0ms);
    co_return resultOf(text);
}

// A final pass that answers on a later event-loop turn, as the real one always does.
Recognize answering(const QString& text) {
    return [text](CancellationToken) { return answerLater(text); };
}

// The zero-length sleep makes the error surface on a later event-loop turn, after the race has
// begun. This lambda captures nothing, so it can be a coroutine itself without outliving any
// captured state.
template <typename Error> Recognize throwing() {
    return [](CancellationToken) -> QCoro::Task<TranscriptionResult> {
        co_await QCoro::sleepFor(0ms);
        throw Error();
        co_return TranscriptionResult{};
    };
}

QCoro::Task<TranscriptionResult> waitForCancellation(std::shared_ptr<int> cancellations,
                                                     CancellationToken token) {
    // Nothing is ever pushed to this queue, so the wait below can end only through the token.
    const AsyncQueue<bool> never;
    try {
        co_await never.next(token);
    } catch (const CancellationError&) {
        ++*cancellations;
        // Rethrown after counting so that the caller sees a cancelled task and not a normal
        // answer.
        throw;
    }
    co_return resultOf(QStringLiteral("unreachable"));
}

// A final pass that ends only when it is cancelled; counts how often that happened.
Recognize waitingForCancellation(std::shared_ptr<int> cancellations) {
    // A plain lambda that forwards to a coroutine function: the counter and token become
    // parameters owned by the coroutine frame, so they stay valid even if the lambda is destroyed
    // while the task is suspended.
    return [cancellations](CancellationToken token) {
        return waitForCancellation(cancellations, std::move(token));
    };
}

struct Outcome {
    std::optional<FinalTranscriptionResolution> resolution;
    bool cancelled = false;
};

// Only a cancellation is turned into a flag. Any other exception leaves this function and fails
// the test, so a recognizer error that the coordinator let through would not pass unnoticed.
Outcome race(const Recognize& recognize, test::ManualClock& clock, const QString& fastText,
             CancellationToken token = {}) {
    QCoro::Task<FinalTranscriptionResolution> task = FinalTranscriptionCoordinator::resolve(
        resultOf(fastText), 20s, recognize, token, clock.sleepFunction());
    // The task must have finished before its result is read below.
    EXPECT_TRUE(test::spinUntilReady(task));
    Outcome outcome;
    try {
        outcome.resolution = test::resultOf(task);
    } catch (const CancellationError&) {
        outcome.cancelled = true;
    }
    return outcome;
}

TEST(FinalTranscriptionCoordinatorTest, TheFinalPassWinsUnlessItFailsIsBlankOrRunsOutOfTime) {
    const auto cancellations = std::make_shared<int>(0);
    struct Case {
        const char* name;
        Recognize recognize;
        QString fastText;
        // True makes the clock's sleep finish at once, so the limit is reached first; false leaves
        // the sleep pending, so only the recognizer can settle the race.
        bool timerRunsOut;
        // None: a cancellation is expected.
        std::optional<QString> expectedText;
        bool expectedUsedFinal;
    };
    const QString fast = QStringLiteral("live words");
    const std::vector<Case> cases = {
        {"a non-blank final result", answering(QStringLiteral("final words")), fast, false,
         QStringLiteral("final words"), true},
        {"surrounding spaces are kept", answering(QStringLiteral("  final  \n")), fast, false,
         QStringLiteral("  final  \n"), true},
        {"an empty final result", answering(QString()), fast, false, fast, false},
        {"a blank final result", answering(QStringLiteral(" \n\t")), fast, false, fast, false},
        {"a blank final result with a blank fast result", answering(QStringLiteral(" ")),
         QStringLiteral("  "), false, QStringLiteral("  "), false},
        {"a failing final pass", throwing<std::bad_alloc>(), fast, false, fast, false},
        {"a final pass slower than the limit", waitingForCancellation(cancellations), fast, true,
         fast, false},
        {"a final pass that is itself cancelled", throwing<CancellationError>(), fast, false,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clock for each case keeps the list of requested sleeps down to the single 20 s
        // entry checked below.
        test::ManualClock clock;
        clock.setSleepsElapseAtOnce(c.timerRunsOut);
        const Outcome outcome = race(c.recognize, clock, c.fastText);
        if (!c.expectedText) {
            EXPECT_TRUE(outcome.cancelled);
            // A cancelled race has no resolution to inspect, so the remaining checks are skipped.
            continue;
        }
        ASSERT_TRUE(outcome.resolution.has_value());
        EXPECT_EQ(outcome.resolution->result.text, *c.expectedText);
        EXPECT_EQ(outcome.resolution->usedFinalResult, c.expectedUsedFinal);
        // The timer was asked for the limit and does not outlive the race.
        EXPECT_EQ(clock.requestedSleeps(), std::vector<std::chrono::nanoseconds>{20s});
        EXPECT_EQ(clock.pendingSleeps(), 0);
    }
    // The slow final pass was told to stop, and the race waited for it to end.
    EXPECT_EQ(*cancellations, 1);
}

TEST(FinalTranscriptionCoordinatorTest, TheCallersCancellationEndsTheRaceWithoutFallingBack) {
    {
        SCOPED_TRACE("cancelled before the call");
        test::ManualClock clock;
        bool called = false;
        const Recognize recognize = [&called](CancellationToken) {
            called = true;
            return answerLater(QStringLiteral("final"));
        };
        // The token is passed on by value, so both blocks rely on copies sharing one cancellation
        // state.
        CancellationToken token;
        token.cancel();
        EXPECT_TRUE(race(recognize, clock, QStringLiteral("live"), token).cancelled);
        // An already cancelled token must stop the race before the recognizer is even started.
        EXPECT_FALSE(called);
    }
    {
        SCOPED_TRACE("cancelled during the race");
        test::ManualClock clock;
        const auto cancellations = std::make_shared<int>(0);
        CancellationToken token;
        QCoro::Task<FinalTranscriptionResolution> task = FinalTranscriptionCoordinator::resolve(
            resultOf(QStringLiteral("live")), 20s, waitingForCancellation(cancellations), token,
            clock.sleepFunction());
        // Waits until the limit's sleep is registered, so the cancellation arrives in the middle
        // of the race; cancelling sooner could merely repeat the block above.
        ASSERT_TRUE(test::spinUntil([&clock] { return clock.pendingSleeps() == 1; }));
        token.cancel();
        ASSERT_TRUE(test::spinUntilReady(task));
        EXPECT_THROW(test::resultOf(task), CancellationError);
        EXPECT_EQ(*cancellations, 1);
        // Both sides must be wound down: the recognizer counted its cancellation, and the timer
        // left no sleep behind.
        EXPECT_EQ(clock.pendingSleeps(), 0);
    }
}

} // namespace
} // namespace pemroy
