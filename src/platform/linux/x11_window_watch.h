#pragma once

#include "platform/interface/window_watch.h"

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pemroy {

// A window of an X display watched from the worker pool: each look takes a picture of the part
// on the screen (GetImage) and compares it with one taken with the same focus, on the watch's
// own connection. Looks are made one at a time: the caller awaits each before the next.
//
// The first picture is taken once the window stands still: it drew nothing new for a settle
// interval, or it keeps drawing the same few pixels over (a focus ring's transition, a blinking
// caret), which tell nothing in the looks compared with it. Until the first look the window is
// pictured on in the background, so that the first picture taken anew is one picture where the
// window drew nothing new lately, and settles again where it did.
//
// The window's focus events come over the same connection. After its focus changed while it
// was watched, the window is pictured only once its application has handled the change and it
// drew nothing at all for a settle interval; a look says when its focus is as in neither
// picture.
class X11WindowWatch : public WindowWatch {
public:
    // How long a window that stands still draws nothing new, and how long a picture waits at
    // most for the window to stand still; how often it is pictured meanwhile.
    static constexpr std::chrono::milliseconds kSettleInterval{60};
    static constexpr std::chrono::milliseconds kSettleLimit{600};
    static constexpr std::chrono::milliseconds kPictureInterval{30};
    // How often, and for how long at most, a window is pictured on after its first picture
    // until it is looked at or pictured anew.
    static constexpr std::chrono::milliseconds kKeepInterval{100};
    static constexpr std::chrono::milliseconds kKeepLimit{10000};

    // Waits until the window's application has handled what was sent to it before (the focus
    // it got back), or gives up waiting; blocks.
    using UntilHandled = std::function<void()>;

    // Pictures `window` over `connection` (taken over, closed with the watch), once
    // `untilHandled` has returned; null when the window cannot be pictured. Blocks on the
    // server: call it off the main thread.
    static std::unique_ptr<WindowWatch> start(xcb_connection_t* connection, xcb_window_t root,
                                              xcb_window_t window, UntilHandled untilHandled);
    ~X11WindowWatch() override;
    X11WindowWatch(const X11WindowWatch&) = delete;
    X11WindowWatch& operator=(const X11WindowWatch&) = delete;

    QCoro::Task<WindowLook> look() override;
    QCoro::Task<bool> retake() override;
    QCoro::Task<bool> restart() override;

    // What a look does, on whichever thread calls it.
    struct State;

private:
    explicit X11WindowWatch(std::shared_ptr<State> state);

    // Shared with a look still running on the worker pool when the watch ends.
    std::shared_ptr<State> state_;
};

} // namespace pemroy
