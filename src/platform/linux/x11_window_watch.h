#pragma once

#include "platform/interface/window_watch.h"

#include <xcb/xcb.h>

#include <memory>

namespace pemroy {

// A window of an X display watched from the worker pool: each look takes a picture of the part
// on the screen (GetImage) and compares it with the first, on the watch's own connection. Looks
// are made one at a time: the caller awaits each before the next.
class X11WindowWatch : public WindowWatch {
public:
    // Pictures `window` over `connection` (taken over, closed with the watch); null when the
    // window cannot be pictured. Blocks on the server: call it off the main thread.
    static std::unique_ptr<WindowWatch> start(xcb_connection_t* connection, xcb_window_t root,
                                              xcb_window_t window);

    QCoro::Task<std::optional<WindowChange>> look() override;

    // What a look does, on whichever thread calls it.
    struct State;

private:
    explicit X11WindowWatch(std::shared_ptr<State> state);

    // Shared with a look still running on the worker pool when the watch ends.
    std::shared_ptr<State> state_;
};

} // namespace pemroy
