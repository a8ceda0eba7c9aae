#include "platform/support/async/sleep_for.h"

#include "platform/support/async/coroutine_waker.h"

#include <QTimer>

#include <memory>

namespace pemroy {
namespace {

class SleepOperation {
public:
    SleepOperation(std::chrono::milliseconds duration, CancellationToken token)
        : duration_(duration), token_(std::move(token)) {}
    ~SleepOperation() {
        registration_.reset();
        if (waker_) {
            waker_->disarm();
        }
    }
    // GCC moves a co_awaited temporary into the coroutine frame; that happens before the
    // operation is awaited, when there is no timer, waker or registration to move yet.
    SleepOperation(SleepOperation&& other) noexcept
        : duration_(other.duration_), token_(std::move(other.token_)) {}
    SleepOperation(const SleepOperation&) = delete;
    SleepOperation& operator=(const SleepOperation&) = delete;
    SleepOperation& operator=(SleepOperation&&) = delete;

    bool await_ready() const { return token_.isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle) {
        waker_ = detail::CoroutineWaker::arm(handle);
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        // A coarse timer may fire up to 5 % early, and a designed pause (the time a target
        // application is given to take a paste) must not be cut short.
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [waker = waker_] { waker->wake(); });
        timer_->start(duration_);
        registration_ = token_.onCancel([waker = waker_] { waker->wake(); });
    }

    void await_resume() {
        registration_.reset();
        timer_.reset();
        token_.throwIfCancelled();
    }

private:
    std::chrono::milliseconds duration_;
    CancellationToken token_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<detail::CoroutineWaker> waker_;
    CancellationToken::Registration registration_;
};

} // namespace

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, CancellationToken token) {
    co_await SleepOperation(duration, std::move(token));
}

} // namespace pemroy
