/*
 * Runs a coroutine detached and lets others await its end through a shared future. run() passes
 * the task to track(), which records a thrown exception in State and then finishes the promise;
 * result() and finished() wait on the future of that promise.
 */
#include "core/stt/tracked_task.h"

#include "platform/support/async/main_thread.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace pemroy {

struct TrackedTask::State {
    CancellationToken token;
    QPromise<void> promise;
    QFuture<void> future;
    std::exception_ptr error;
};

TrackedTask::TrackedTask() : state_(std::make_shared<State>()) {
    state_->promise.start();
    state_->future = state_->promise.future();
}

const CancellationToken& TrackedTask::token() const {
    return state_->token;
}

void TrackedTask::run(QCoro::Task<void> task) {
    detach(track(std::move(task), state_));
}

void TrackedTask::cancel() const {
    state_->token.cancel();
}

// Taking state by value keeps State alive in the coroutine frame even if the TrackedTask is
// destroyed first.
QCoro::Task<void> TrackedTask::track(QCoro::Task<void> task, std::shared_ptr<State> state) {
    try {
        co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    // Comes after error is stored, because result() reads error once the future is finished.
    state->promise.finish();
}

QCoro::Task<void> TrackedTask::result() const {
    const std::shared_ptr<State> state = state_;
    const QFuture<void> done = state->future;
    co_await done;
    if (state->error) {
        std::rethrow_exception(state->error);
    }
}

QCoro::Task<void> TrackedTask::finished() const {
    const QFuture<void> done = state_->future;
    co_await done;
}

} // namespace pemroy
