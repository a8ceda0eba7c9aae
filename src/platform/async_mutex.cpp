/*
 * A lock that coroutines await: await_ready() takes it when free, else await_suspend() queues the
 * caller, and unlock() serves the queue in arrival order.
 */
#include "platform/async_mutex.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace pemroy {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        // The lock held so far must go first, or its waiters would never be resumed.
        release();
        mutex_ = other.mutex_;
        other.mutex_ = nullptr;
    }
    return *this;
}

void AsyncMutex::Guard::release() {
    if (mutex_ != nullptr) {
        std::exchange(mutex_, nullptr)->unlock();
    }
}

bool AsyncMutex::LockOperation::await_ready() {
    if (mutex_.locked_) {
        return false;
    }
    mutex_.locked_ = true;
    return true;
}

void AsyncMutex::LockOperation::await_suspend(std::coroutine_handle<> handle) {
    mutex_.waiters_.push_back(handle);
}

void AsyncMutex::unlock() {
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    // The lock stays taken and goes straight to the next waiter, so nobody can slip in between.
    const std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    // Queued, so the waiter runs from the application's event loop and not inside the unlock()
    // call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace pemroy
