#pragma once

#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace pemroy {

// A cancellable pause of the calling coroutine; tests put one in that takes no time.
using PollWait = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

// Asks `done` after each pause of `interval` until it answers true; true when it did. Gives up
// once `limit` has passed on the clock or in pauses, whichever comes first: each answer may take
// a while of its own (a busy application), and a test's pauses take no time. `done` is told the
// pauses so far.
QCoro::Task<bool> pollUntil(const PollWait& wait, std::chrono::milliseconds interval,
                            std::chrono::milliseconds limit,
                            std::function<QCoro::Task<bool>(std::chrono::milliseconds)> done,
                            CancellationToken cancellation);

} // namespace pemroy
