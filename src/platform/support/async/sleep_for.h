#pragma once

#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <chrono>

namespace pemroy {

// Suspends the calling coroutine for at least `duration` (a precise timer) on its thread's
// event loop. A cancelled token
// ends the wait at once with CancellationError (also when it was cancelled before the call).
// For a wait nobody cancels, QCoro::sleepFor is enough.
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancellationToken token);

} // namespace pemroy
