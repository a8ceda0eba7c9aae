/*
 * Runs a coroutine loop that pauses before every question, so a limit of zero returns false
 * without asking.
 */
#include "core/output/timed_poll.h"

#include <QElapsedTimer>

namespace pemroy {

QCoro::Task<bool> pollUntil(const PollWait& wait, std::chrono::milliseconds interval,
                            std::chrono::milliseconds limit,
                            std::function<QCoro::Task<bool>(std::chrono::milliseconds)> done,
                            CancellationToken cancellation) {
    QElapsedTimer elapsed;
    elapsed.start();
    // Checked before the pause: with interval 10 and limit 25, `done` can still be told 30.
    for (auto paused = std::chrono::milliseconds(0);
         paused < limit && elapsed.elapsed() < limit.count();) {
        co_await wait(interval, cancellation);
        paused += interval;
        const bool finished = co_await done(paused);
        // A cancellation during `done` wins even over a true answer.
        cancellation.throwIfCancelled();
        if (finished) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace pemroy
