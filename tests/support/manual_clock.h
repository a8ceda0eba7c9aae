#pragma once

#include "platform/support/async/async_queue.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace pemroy::test {

// A monotonic clock that moves only when the test says so, with sleeps that end when it has
// moved far enough (or their token is cancelled). Hand `now` to whatever measures durations
// and `sleep` to whatever waits. Main thread only.
class ManualClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    TimePoint now() const { return state_->now; }

    // Moves the clock on; sleeps whose end has come resume on a later event-loop turn.
    void advance(std::chrono::nanoseconds duration) {
        state_->now += duration;
        std::vector<Sleeper> waiting;
        for (Sleeper& sleeper : state_->sleepers) {
            if (sleeper.end <= state_->now) {
                sleeper.wake.push(true);
            } else {
                waiting.push_back(sleeper);
            }
        }
        state_->sleepers = std::move(waiting);
    }

    // When set, every sleep ends at once and moves the clock on by its length: whatever the
    // sleep bounds takes "longer" than the limit.
    void setSleepsElapseAtOnce(bool atOnce) { state_->elapseAtOnce = atOnce; }

    // Sleeps still waiting for the clock.
    int pendingSleeps() const { return int(state_->sleepers.size()); }
    // The length of every sleep asked for, in order.
    const std::vector<std::chrono::nanoseconds>& requestedSleeps() const {
        return state_->requested;
    }

    QCoro::Task<void> sleep(std::chrono::nanoseconds duration, CancellationToken token) {
        return sleepOn(state_, duration, std::move(token));
    }

    // Adapters for the parts that take a clock or a sleep function.
    std::function<TimePoint()> nowFunction() const {
        return [state = state_] { return state->now; };
    }
    std::function<QCoro::Task<void>(std::chrono::nanoseconds, CancellationToken)>
    sleepFunction() const {
        return [state = state_](std::chrono::nanoseconds duration, CancellationToken token) {
            return sleepOn(state, duration, std::move(token));
        };
    }

private:
    struct Sleeper {
        int id = 0;
        TimePoint end;
        AsyncQueue<bool> wake;
    };
    struct State {
        int nextId = 0;
        TimePoint now{};
        bool elapseAtOnce = false;
        std::vector<Sleeper> sleepers;
        std::vector<std::chrono::nanoseconds> requested;
    };

    static QCoro::Task<void> sleepOn(std::shared_ptr<State> state,
                                     std::chrono::nanoseconds duration, CancellationToken token) {
        token.throwIfCancelled();
        state->requested.push_back(duration);
        if (state->elapseAtOnce) {
            state->now += duration;
            co_return;
        }
        const Sleeper sleeper{++state->nextId, state->now + duration, AsyncQueue<bool>()};
        state->sleepers.push_back(sleeper);
        const AsyncQueue<bool> wake = sleeper.wake;
        const int id = sleeper.id;
        try {
            co_await wake.next(token);
        } catch (...) {
            std::erase_if(state->sleepers, [id](const Sleeper& other) { return other.id == id; });
            throw;
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pemroy::test
