/*
 * Runs closures one by one on a single thread fed by a mutex-guarded deque. async appends an item
 * and wakes the worker; sync wraps its work in such an item and blocks on a promise. The worker
 * leaves its loop only when ending_ is set and the deque is empty, so destruction waits for the
 * backlog.
 */
#include "platform/support/serial_queue.h"

#include <pthread.h>

#include <exception>
#include <future>

namespace pemroy {

SerialQueue::SerialQueue(const QString& label) {
    thread_ = std::thread([this] { run(); });
    // The kernel keeps 15 bytes of a thread name; the end of a dotted label says the most.
    const QByteArray name = label.right(15).toUtf8();
    pthread_setname_np(thread_.native_handle(), name.constData());
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        const std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work) {
    // Queueing and waiting from the worker itself would deadlock, as it could never reach the new
    // item.
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    async([&work, &done] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !work_.empty(); });
            if (work_.empty()) {
                return; // ending, and nothing left to run
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Called with the mutex released, so the work may itself call async.
        next();
    }
}

} // namespace pemroy
