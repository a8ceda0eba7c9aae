#pragma once

#include "platform/interface/accessibility_element.h"

#include <QString>

#include <chrono>
#include <optional>

namespace pemroy {

// The element that has the keyboard focus as the desktop's focus events tell it, kept through
// the focus change that this program's own key grab causes.
//
// From the press of a grabbed hotkey until its release the X server sends the keyboard to this
// program and tells the focused window that it lost the focus (FocusOut, mode NotifyGrab).
// Toolkits then report no focused element on the accessibility bus: GTK clears the field's
// "focused" state at once, Qt deactivates the window a moment later. The user has not left the
// field, and the press is exactly when this program asks for it, so a loss that the grab
// explains is not taken as one. Outside a grab the memory answers nothing: the bus is asked.
class GrabFocusMemory {
public:
    using Clock = std::chrono::steady_clock;

    // The application and this program hear of the grab at the same moment, and the
    // application's report of the loss can be read first when this program is busy: a loss
    // this shortly before the press is still the grab's.
    static constexpr std::chrono::milliseconds kLossBeforeGrab{500};
    // The application takes the focus back once the grab ends and reports it a moment later;
    // requests made right after the release (the press is handled after a queued hop, by then
    // the release may have come too) still get the remembered element.
    static constexpr std::chrono::milliseconds kSettleAfterGrab{500};

    struct Element {
        // The application's connection on the bus and the element's object path: what a
        // later report about the element or its window is matched by.
        QString application;
        QString path;
        AccessibilityElementRef ref;
    };

    // An element reported that it has the focus.
    void gained(Element element);
    // An element reported that it no longer has the focus.
    void lost(const QString& application, const QString& path, Clock::time_point at);
    // A window of the application stopped being the active one; Qt says only this when its
    // focused field loses the focus with the window.
    void windowDeactivated(const QString& application, Clock::time_point at);

    // The element that had the focus is gone with its application, which could not report
    // the loss.
    void forgetFocused() {
        focused_.reset();
        lostAt_.reset();
    }

    void grabStarted(Clock::time_point at);
    void grabEnded(Clock::time_point at);

    // The focused element while a grab lasts and shortly after it: the element focused when
    // the grab started, or one that took the focus since. Null outside a grab, and when the
    // element had lost the focus before the grab.
    AccessibilityElementRef heldByGrab(Clock::time_point now) const;

private:
    bool withinGrab(Clock::time_point at) const;
    void loseFocus(Clock::time_point at);

    std::optional<Element> focused_;
    // When the focused element lost the focus in a way no grab explains (yet).
    std::optional<Clock::time_point> lostAt_;
    bool grabActive_ = false;
    std::optional<Clock::time_point> grabEndedAt_;
};

} // namespace pemroy
