#include "platform/support/async/coroutine_waker.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace pemroy::detail {

std::shared_ptr<CoroutineWaker> CoroutineWaker::arm(std::coroutine_handle<> handle) {
    auto waker = std::make_shared<CoroutineWaker>();
    waker->handle_ = handle;
    waker->anchor_ = new QObject();
    waker->armed_ = true;
    return waker;
}

CoroutineWaker::~CoroutineWaker() {
    if (anchor_ != nullptr) {
        anchor_->deleteLater();
    }
}

bool CoroutineWaker::wake() {
    const std::lock_guard lock(mutex_);
    if (!armed_) {
        return false;
    }
    armed_ = false;
    // Posted under the lock so that disarm() cannot delete the anchor while the event is posted.
    QMetaObject::invokeMethod(
        anchor_, [self = shared_from_this()] { self->resumeNow(); }, Qt::QueuedConnection);
    return true;
}

void CoroutineWaker::disarm() {
    QObject* anchor = nullptr;
    {
        const std::lock_guard lock(mutex_);
        armed_ = false;
        handle_ = {};
        anchor = std::exchange(anchor_, nullptr);
    }
    delete anchor; // also discards a posted resume that has not run
}

void CoroutineWaker::resumeNow() {
    std::coroutine_handle<> handle;
    {
        const std::lock_guard lock(mutex_);
        handle = std::exchange(handle_, {});
        // This runs inside the anchor's own event, so it may only be deleted later.
        if (QObject* anchor = std::exchange(anchor_, nullptr)) {
            anchor->deleteLater();
        }
    }
    if (handle) {
        handle.resume();
    }
}

} // namespace pemroy::detail
