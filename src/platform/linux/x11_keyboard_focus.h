#pragma once

#include <xcb/xcb.h>

#include <functional>

namespace pemroy {

// Which top-level window gets the keys, read over a connection the caller holds.
class X11KeyboardFocus {
public:
    X11KeyboardFocus(xcb_connection_t* connection, xcb_window_t root)
        : connection_(connection), root_(root) {}

    // The window with the keyboard's input focus; XCB_WINDOW_NONE when none (PointerRoot).
    xcb_window_t inputFocusWindow() const;
    // The window manager's active window, else the one with the input focus.
    xcb_window_t activeWindow() const;
    // The top-level window that holds `window`: the client window a window manager framed (the
    // one with WM_STATE), else the root's child that holds it; XCB_WINDOW_NONE when it is gone.
    xcb_window_t topLevelWindow(xcb_window_t window) const;
    // The top-level window that gets the keys: the one with the input focus; the active one
    // stands in when the focus follows the pointer. XCB_WINDOW_NONE when there is none.
    xcb_window_t keyboardWindow() const;

    // Sends what `send` puts on this connection only while `window` gets the keys: the server
    // is held for this connection alone from the check until `send` is done, so that neither
    // the user's switch nor a window manager can move the focus in between. `send` must wait
    // on no other connection. Whether it ran.
    bool whileKeyboardWindow(xcb_window_t window, const std::function<void()>& send) const;

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

} // namespace pemroy
