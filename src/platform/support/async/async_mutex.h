#pragma once

#include <coroutine>
#include <deque>
#include <memory>

namespace pemroy {
namespace detail {
class CoroutineWaker;
}

// A lock for coroutines on one thread: holders take turns in the order they asked, and a
// waiting coroutine is suspended, never blocking the thread.
//
//     const AsyncMutex::Guard turn = co_await mutex.lock();
//
// The turn passes on when the guard is destroyed; the next holder resumes on a later turn of
// the event loop, not inside the previous holder's stack. Use from one thread (the main thread).
class AsyncMutex {
public:
    class Guard {
    public:
        Guard() = default;
        explicit Guard(AsyncMutex* mutex) : mutex_(mutex) {}
        Guard(Guard&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }

        void release();

    private:
        AsyncMutex* mutex_ = nullptr;
    };

    class LockOperation {
    public:
        explicit LockOperation(AsyncMutex& mutex) : mutex_(mutex) {}
        bool await_ready();
        void await_suspend(std::coroutine_handle<> handle);
        Guard await_resume() { return Guard(&mutex_); }

    private:
        AsyncMutex& mutex_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    [[nodiscard]] LockOperation lock() { return LockOperation(*this); }
    // How many turns were given so far: whoever watches what an earlier holder did can tell
    // that someone else has had a turn since.
    unsigned long long turnsGiven() const { return turns_; }

private:
    void unlock();

    bool locked_ = false;
    unsigned long long turns_ = 0;
    std::deque<std::shared_ptr<detail::CoroutineWaker>> waiters_;
};

} // namespace pemroy
