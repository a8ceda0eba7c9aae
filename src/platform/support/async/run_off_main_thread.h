#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pemroy {
namespace detail {

// What the worker produced: its value or the exception it threw, exactly as thrown. Carrying the
// exception ourselves keeps its type; through QFuture it would arrive wrapped in
// QUnhandledException (or sliced to QException).
template <typename Result> struct OffThreadOutcome {
    std::optional<Result> value;
    std::exception_ptr error;

    template <typename Fn> void capture(Fn& fn) noexcept {
        try {
            value.emplace(fn());
        } catch (...) {
            error = std::current_exception();
        }
    }
    Result take() {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
};

template <> struct OffThreadOutcome<void> {
    std::exception_ptr error;

    template <typename Fn> void capture(Fn& fn) noexcept {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    }
    void take() {
        if (error) {
            std::rethrow_exception(error);
        }
    }
};

} // namespace detail

// Runs `fn` on the shared worker pool and resumes the awaiting coroutine on its own thread (the
// main thread) with fn's result. Whatever fn throws (CancellationError included) is rethrown in
// the awaiting coroutine with its original type. Cancellation is fn's business: pass it a
// CancellationToken to check.
//
// g++ 12 destroys a lambda's captures twice when the lambda is written inside a co_await
// expression, so a callable that owns anything (a QString, a shared_ptr) must be a named
// variable, which is copied:
//
//     const auto encode = [samples = std::move(samples)] { return encodeWav(samples); };
//     const QByteArray wav = co_await runOffMainThread(encode);
//
// Callables that own nothing (capturing only pointers, `this` or numbers) may be written inline.
template <typename Fn>
auto runOffMainThread(Fn&& fn) -> QCoro::Task<std::invoke_result_t<std::decay_t<Fn>&>> {
    static_assert(std::is_lvalue_reference_v<Fn> ||
                      std::is_trivially_destructible_v<std::remove_cvref_t<Fn>>,
                  "name the callable before co_awaiting runOffMainThread: g++ 12 destroys a "
                  "temporary lambda's captures twice inside a co_await expression");
    using Result = std::invoke_result_t<std::decay_t<Fn>&>;
    static_assert(!std::is_reference_v<Result>, "return a value from off-thread work");
    auto outcome = std::make_shared<detail::OffThreadOutcome<Result>>();
    // Copied before the first suspension, while the caller's callable is certainly alive.
    auto work = [fn = std::decay_t<Fn>(std::forward<Fn>(fn)), outcome]() mutable {
        outcome->capture(fn);
    };
    const QFuture<void> done = QtConcurrent::run(std::move(work));
    co_await done;
    if constexpr (std::is_void_v<Result>) {
        outcome->take();
    } else {
        co_return outcome->take();
    }
}

} // namespace pemroy
