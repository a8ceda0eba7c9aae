#pragma once

#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <exception>
#include <memory>

namespace pemroy {

// A task that runs by itself and that any number of coroutines can wait for, each learning how
// it ended. Carries the cancellation token the task checks. Use on one thread with an event
// loop.
class TrackedTask {
public:
    TrackedTask();

    const CancellationToken& token() const;
    // Lets the task run on; call once, with a task that checks token().
    void run(QCoro::Task<void> task);
    void cancel() const;

    // Waits for the end and rethrows what the task threw.
    QCoro::Task<void> result() const;
    // Waits for the end, whatever it was.
    QCoro::Task<void> finished() const;

private:
    struct State;
    static QCoro::Task<void> track(QCoro::Task<void> task, std::shared_ptr<State> state);

    std::shared_ptr<State> state_;
};

} // namespace pemroy
