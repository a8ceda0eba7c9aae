#pragma once

#include "support/scaled_time.h"

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace pemroy::test {

// Runs the main event loop until `done` holds. The default limit only keeps a broken test from
// hanging the run (scaled, as the machine's load stretches every step); no test depends on how
// long anything takes. A limit given is kept as it is: tests spin for a set time with it.
inline bool spinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = scaled(std::chrono::seconds(30))) {
    if (done()) {
        return true;
    }
    const QDeadlineTimer deadline(limit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(std::chrono::milliseconds(2));
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired()) {
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
    return done();
}

template <typename T> bool spinUntilReady(const QCoro::Task<T>& task) {
    return spinUntil([&task] { return task.isReady(); });
}

namespace detail {

template <typename T>
QCoro::Task<void> collect(QCoro::Task<T>& task, std::optional<T>& value,
                          std::exception_ptr& error) {
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
}

inline QCoro::Task<void> collect(QCoro::Task<void>& task, std::exception_ptr& error) {
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace detail

// The result of a finished task, or what it threw, rethrown. (QCoro::waitFor loses a task's
// exception and then waits forever, so tests take results through this.)
template <typename T> T resultOf(QCoro::Task<T>& task) {
    if (!task.isReady()) {
        throw std::logic_error("resultOf: the task has not finished");
    }
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        detail::collect(task, error); // finishes at once: the task is done
        if (error) {
            std::rethrow_exception(error);
        }
    } else {
        std::optional<T> value;
        detail::collect(task, value, error);
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
}

} // namespace pemroy::test
