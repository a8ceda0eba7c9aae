#pragma once

#include <coroutine>
#include <memory>
#include <mutex>

class QObject;

namespace pemroy::detail {

// Resumes one suspended coroutine exactly once, on the thread where it suspended, for whichever
// thread asks first (an arriving item, a timer, a cancellation). The resume always goes through
// that thread's event loop, so a producer never runs consumer code on its own stack.
class CoroutineWaker : public std::enable_shared_from_this<CoroutineWaker> {
public:
    // Call from the suspending coroutine's thread, which must run a Qt event loop.
    static std::shared_ptr<CoroutineWaker> arm(std::coroutine_handle<> handle);
    ~CoroutineWaker();

    // Schedules the resume; false when it was scheduled already or the waker was disarmed.
    // Safe from any thread.
    bool wake();
    // Forgets the coroutine without resuming it (its awaiter is going away). Call from the
    // coroutine's thread.
    void disarm();

    // Use arm().
    CoroutineWaker() = default;
    CoroutineWaker(const CoroutineWaker&) = delete;
    CoroutineWaker& operator=(const CoroutineWaker&) = delete;

private:
    void resumeNow();

    std::mutex mutex_;
    std::coroutine_handle<> handle_;
    // Lives on the coroutine's thread; the queued resume is addressed to it, so deleting it
    // drops a resume that has not run yet.
    QObject* anchor_ = nullptr;
    bool armed_ = false;
};

} // namespace pemroy::detail
