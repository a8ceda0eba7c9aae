/*
 * Hands one lock from coroutine to coroutine in the order they asked. A free lock is taken without
 * suspending; otherwise a waker joins the queue until a release reaches it.
 */
#include "platform/support/async/async_mutex.h"

#include "platform/support/async/coroutine_waker.h"

#include <utility>

namespace pemroy {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        // A turn already held is given up first, or its mutex would stay locked.
        release();
        mutex_ = other.mutex_;
        other.mutex_ = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::release() {
    if (mutex_ != nullptr) {
        // Emptied before unlocking, so a second release() does nothing.
        std::exchange(mutex_, nullptr)->unlock();
    }
}

bool AsyncMutex::LockOperation::await_ready() {
    if (mutex_.locked_) {
        return false;
    }
    mutex_.locked_ = true;
    ++mutex_.turns_;
    return true;
}

void AsyncMutex::LockOperation::await_suspend(std::coroutine_handle<> handle) {
    mutex_.waiters_.push_back(detail::CoroutineWaker::arm(handle));
}

void AsyncMutex::unlock() {
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // The lock stays taken and goes straight to the next waiter, so nobody can slip in between.
    const std::shared_ptr<detail::CoroutineWaker> next = std::move(waiters_.front());
    waiters_.pop_front();
    // Counted here because a resumed waiter does not pass through await_ready() again.
    ++turns_;
    next->wake();
}

} // namespace pemroy
