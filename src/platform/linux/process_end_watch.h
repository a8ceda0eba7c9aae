#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace pemroy {

// Tells when another process ends, through the kernel (a pidfd), not by asking again and again:
// the waiting process sleeps until it happens. Main thread.
class ProcessEndWatch : public QObject {
    Q_OBJECT

public:
    explicit ProcessEndWatch(qint64 processId, QObject* parent = nullptr);
    ~ProcessEndWatch() override;
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    // Whether the process has ended; also when there was no such process to begin with.
    bool hasEnded() const;

signals:
    // From the event loop, once. Never for a process that had ended before the watch began.
    void ended();

private:
    const qint64 processId_;
    // The process's pidfd; -1 when it could not be had.
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace pemroy
