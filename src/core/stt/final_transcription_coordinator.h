#pragma once

#include "core/stt/transcription_result.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace pemroy {

// What the pipeline goes on with after the second pass over the recorded file.
struct FinalTranscriptionResolution {
    TranscriptionResult result{};
    // True exactly when `result` is the final pass's own result.
    bool usedFinalResult = false;
    bool operator==(const FinalTranscriptionResolution&) const = default;
};

// Bounds the second recognition of a finished recording: the final pass races a timer, and
// the live ("fast") result stands in whenever the final pass fails, runs out of time or comes
// back blank. Only cancellation gets through as an error. Keeps no state between calls.
class FinalTranscriptionCoordinator {
public:
    FinalTranscriptionCoordinator() = delete;

    // The final pass; it must end soon after its token is cancelled.
    using Recognize = std::function<QCoro::Task<TranscriptionResult>(CancellationToken)>;
    // How the time limit is waited: returns after the duration, throws CancellationError as
    // soon as the token is cancelled. Tests put a clock of their own here.
    using Sleep = std::function<QCoro::Task<void>(std::chrono::nanoseconds, CancellationToken)>;

    // Runs the final pass and the timer side by side on the calling thread's event loop and
    // returns once both have ended: the final result when it came first and is not blank,
    // else `fastResult`. Throws CancellationError when `cancellation` is cancelled before or
    // during the race, or when the final pass itself ends in a cancellation.
    static QCoro::Task<FinalTranscriptionResolution>
    resolve(TranscriptionResult fastResult, std::chrono::nanoseconds timeout, Recognize recognize,
            CancellationToken cancellation = {}, Sleep sleep = {});

    // The real clock's wait.
    static QCoro::Task<void> sleepOnEventLoop(std::chrono::nanoseconds duration,
                                              CancellationToken token);
};

} // namespace pemroy
