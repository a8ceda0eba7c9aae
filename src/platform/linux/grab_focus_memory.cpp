/*
 * Keeps the last element reported as focused and the time of its first loss outside a grab.
 * heldByGrab answers with that element only while no such loss stands.
 */
#include "platform/linux/grab_focus_memory.h"

namespace pemroy {

void GrabFocusMemory::gained(Element element) {
    focused_ = std::move(element);
    lostAt_.reset();
}

void GrabFocusMemory::lost(const QString& application, const QString& path, Clock::time_point at) {
    if (focused_ && focused_->application == application && focused_->path == path) {
        loseFocus(at);
    }
}

void GrabFocusMemory::windowDeactivated(const QString& application, Clock::time_point at) {
    if (focused_ && focused_->application == application) {
        loseFocus(at);
    }
}

void GrabFocusMemory::grabStarted(Clock::time_point at) {
    grabActive_ = true;
    grabEndedAt_.reset();
    // With the press at 1000 ms, a loss at 800 is forgiven; one at 300 stays, and heldByGrab
    // returns null.
    if (lostAt_ && at - *lostAt_ <= kLossBeforeGrab) {
        lostAt_.reset();
    }
}

void GrabFocusMemory::grabEnded(Clock::time_point at) {
    if (grabActive_) {
        grabActive_ = false;
        grabEndedAt_ = at;
    }
}

AccessibilityElementRef GrabFocusMemory::heldByGrab(Clock::time_point now) const {
    if (!withinGrab(now) || !focused_ || lostAt_) {
        return nullptr;
    }
    return focused_->ref;
}

bool GrabFocusMemory::withinGrab(Clock::time_point at) const {
    return grabActive_ || (grabEndedAt_ && at - *grabEndedAt_ <= kSettleAfterGrab);
}

void GrabFocusMemory::loseFocus(Clock::time_point at) {
    // A repeated report must not move the first loss closer to the press, or grabStarted could
    // forgive it.
    if (!withinGrab(at) && !lostAt_) {
        lostAt_ = at;
    }
}

} // namespace pemroy
