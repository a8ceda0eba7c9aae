#pragma once

#include "platform/interface/window_watch.h"

#include <xcb/xcb.h>

#include <chrono>
#include <functional>
#include <memory>

namespace pemroy {

// A window of an X display watched from the worker pool: each look takes a picture of the part
// on the screen (GetImage) and compares it with the first, on the watch's own connection. Looks
// are made one at a time: the caller awaits each before the next. The first picture taken anew
// is one picture where the window is as it was when it settled, and settles again where it is
// not.
//
// The window's focus events come over the same connection: a look after the window lost the
// focus says so.
class X11WindowWatch : public WindowWatch {
public:
    // How long apart two pictures of a window that holds still are the same, and how long the
    // first picture waits at most for the window to hold still.
    static constexpr std::chrono::milliseconds kSettleInterval{60};
    static constexpr std::chrono::milliseconds kSettleLimit{600};

    // Waits until the window's application has handled what was sent to it before (the focus
    // it got back), or gives up waiting; blocks.
    using UntilHandled = std::function<void()>;

    // Pictures `window` over `connection` (taken over, closed with the watch), once
    // `untilHandled` has returned; null when the window cannot be pictured. Blocks on the
    // server: call it off the main thread.
    static std::unique_ptr<WindowWatch> start(xcb_connection_t* connection, xcb_window_t root,
                                              xcb_window_t window, UntilHandled untilHandled);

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
