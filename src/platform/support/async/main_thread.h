#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

namespace pemroy {

// Runs `callback` on the main thread's next event-loop turn. Safe to call from any thread, so
// callbacks arriving on worker threads (audio, recognition, hotkeys) hop onto the main thread
// with it. An exception escaping the callback is logged, never left to end the program.
void postToMainThread(std::function<void()> callback);

// As above, but nothing runs when `context` (a main-thread object) is destroyed before the
// callback's turn comes. Take the QPointer on the main thread, where the object is destroyed,
// and pass copies of it to workers.
template <typename Object>
void postToMainThread(QPointer<Object> context, std::function<void()> callback) {
    postToMainThread([context = std::move(context), callback = std::move(callback)] {
        if (context) {
            callback();
        }
    });
}

template <typename Object>
requires std::derived_from<Object, QObject>
void postToMainThread(Object* context, std::function<void()> callback) {
    postToMainThread(QPointer<Object>(context), std::move(callback));
}

// Lets a started task run on by itself. An error escaping it is logged (a cancellation only at
// debug level) instead of vanishing with the task. A coroutine lambda must outlive its task, so
// start one with startMainTask instead.
void detach(QCoro::Task<void> task);

namespace detail {

// A coroutine lambda's captures live in the lambda object, not in the coroutine frame; holding
// the lambda here keeps them valid until the task has ended.
template <typename MakeTask> QCoro::Task<void> runHolding(std::shared_ptr<MakeTask> makeTask) {
    co_await (*makeTask)();
}

template <typename MakeTask> std::function<void()> taskStarter(MakeTask makeTask) {
    return [makeTask = std::make_shared<MakeTask>(std::move(makeTask))] {
        detach(runHolding(makeTask));
    };
}

} // namespace detail

// Starts a fire-and-forget coroutine on the main thread: `makeTask()` returns the
// QCoro::Task<void> and is called on the main thread's next event-loop turn, from any thread.
// `makeTask` may itself be a coroutine lambda; it is kept alive until its task ends.
// With a context, the task is not started once the context is destroyed; after its first
// suspension the coroutine itself must check a QPointer to its target before touching it.
template <typename MakeTask> void startMainTask(MakeTask makeTask) {
    postToMainThread(detail::taskStarter(std::move(makeTask)));
}

template <typename Object, typename MakeTask>
void startMainTask(QPointer<Object> context, MakeTask makeTask) {
    postToMainThread(std::move(context), detail::taskStarter(std::move(makeTask)));
}

template <typename Object, typename MakeTask>
requires std::derived_from<Object, QObject>
void startMainTask(Object* context, MakeTask makeTask) {
    startMainTask(QPointer<Object>(context), std::move(makeTask));
}

} // namespace pemroy
