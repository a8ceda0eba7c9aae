#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pemroy {

// A private worker thread that runs submitted work one item at a time, in submission order.
// Work never overlaps, so state touched only from the queue needs no lock of its own.
class SerialQueue {
public:
    // label names the queue's thread (the kernel keeps its last 15 characters).
    explicit SerialQueue(const QString& label);
    // Runs the work still queued, then ends the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    // Queues work and returns at once. Any thread. The work must not throw.
    void async(std::function<void()> work);
    // Runs work on the queue after everything queued before it and waits until it is done; from
    // the queue's own thread it runs at once. What the work throws is rethrown here.
    void sync(const std::function<void()>& work);
    // Whether the caller is running on this queue.
    bool isCurrent() const;

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace pemroy
