/*
 * Races a recognition against a time limit and picks the transcript to go on with. resolve()
 * starts two detached tasks that share one token and one queue, and each pushes exactly one
 * Outcome however it ends. The first to arrive decides; the token then stops the other, whose
 * outcome is awaited and dropped. Failures are sorted last: a cancellation is thrown, the rest
 * fall back to the fast result.
 */
#include "core/stt/final_transcription_coordinator.h"

#include "core/text/text_measure.h"
#include "platform/support/async/async_queue.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"

#include <exception>
#include <optional>
#include <utility>

namespace pemroy {
namespace {

// The timer's way of ending; it never leaves resolve().
class TimedOut : public std::exception {
public:
    const char* what() const noexcept override { return "final transcription timed out"; }
};

// How one side of the race ended.
struct Outcome {
    // Exactly one of the two is set once a side has ended; the timer sets only the error.
    std::optional<TranscriptionResult> result;
    std::exception_ptr error;
};

// Everything is caught and pushed, because resolve() awaits two outcomes and would hang if one
// never came. Taking recognize by value keeps a lambda's captures alive while its coroutine runs.
QCoro::Task<void> runRecognizer(FinalTranscriptionCoordinator::Recognize recognize,
                                CancellationToken token, AsyncQueue<Outcome> outcomes) {
    Outcome outcome;
    try {
        outcome.result = co_await recognize(token);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcomes.push(std::move(outcome));
}

QCoro::Task<void> runTimer(FinalTranscriptionCoordinator::Sleep sleep,
                           std::chrono::nanoseconds timeout, CancellationToken token,
                           AsyncQueue<Outcome> outcomes) {
    Outcome outcome;
    try {
        co_await sleep(timeout, token);
        outcome.error = std::make_exception_ptr(TimedOut());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcomes.push(std::move(outcome));
}

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<void> FinalTranscriptionCoordinator::sleepOnEventLoop(std::chrono::nanoseconds duration,
                                                                  CancellationToken token) {
    // Rounds up so that the wait asked for is never shorter than the duration: 1.5 ms becomes 2
    // ms.
    co_await sleepFor(std::chrono::ceil<std::chrono::milliseconds>(duration), std::move(token));
}

QCoro::Task<FinalTranscriptionResolution>
FinalTranscriptionCoordinator::resolve(TranscriptionResult fastResult,
                                       std::chrono::nanoseconds timeout, Recognize recognize,
                                       CancellationToken cancellation, Sleep sleep) {
    cancellation.throwIfCancelled();
    if (!sleep) {
        sleep = &FinalTranscriptionCoordinator::sleepOnEventLoop;
    }

    // Both sides share one token: the caller's cancellation and the end of the race stop both.
    const CancellationToken sides;
    const CancellationToken::Registration forwardCancellation =
        cancellation.onCancel([sides] { sides.cancel(); });
    const AsyncQueue<Outcome> outcomes;
    detach(runRecognizer(std::move(recognize), sides, outcomes));
    detach(runTimer(std::move(sleep), timeout, sides, outcomes));

    // With a 5 s limit, a result at 2 s arrives first and the timer then ends with
    // CancellationError; if recognition needs 8 s, TimedOut arrives first and whatever recognition
    // still delivers is ignored.
    const std::optional<Outcome> first = co_await outcomes.next();
    sides.cancel();
    // The race is over only when the other side has ended too, so no recognition outlives it.
    const std::optional<Outcome> second = co_await outcomes.next();
    (void)second;

    std::exception_ptr failure;
    std::optional<TranscriptionResult> finalResult;
    if (!first) {
        failure = std::make_exception_ptr(TimedOut());
    } else if (first->error) {
        failure = first->error;
    } else if (cancellation.isCancelled()) {
        // The caller may cancel while the other side is winding down, after a result has already
        // arrived; that result is then given up.
        failure = std::make_exception_ptr(CancellationError());
    } else {
        finalResult = first->result;
    }

    if (failure) {
        // A recogniser may answer a cancelled token with an error of its own, so the caller's
        // token is tested as well as the type of the error.
        if (isCancellation(failure) || cancellation.isCancelled()) {
            throw CancellationError();
        }
        co_return FinalTranscriptionResolution{std::move(fastResult), false};
    }
    // Only the recogniser pushes an outcome without an error, so finalResult is set here.
    if (text::trimmedWhitespaceAndNewlines(finalResult->text).isEmpty()) {
        co_return FinalTranscriptionResolution{std::move(fastResult), false};
    }
    co_return FinalTranscriptionResolution{std::move(*finalResult), true};
}

} // namespace pemroy
