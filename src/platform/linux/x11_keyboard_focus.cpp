/*
 * Finds the top-level window that receives key input by asking the X server, keeping no window
 * from one call to the next. The focused window, or else the active one, is climbed to its
 * top-level window, and whileKeyboardWindow() makes that same check under a server grab before it
 * sends.
 */
#include "platform/linux/x11_keyboard_focus.h"

#include "platform/linux/xcb_basics.h"

namespace pemroy {
namespace {

// Whether the window has the property, of any type.
bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // Asks for zero bytes of the value, since the reply's type alone tells whether the property
    // exists. No reply, as for a destroyed window, counts as not having it.
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0),
        nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

} // namespace

xcb_window_t X11KeyboardFocus::inputFocusWindow() const {
    const XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // PointerRoot (1) and None (0) name no window.
    return focus && focus->focus > 1 ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_window_t X11KeyboardFocus::activeWindow() const {
    const std::optional<std::uint32_t> active = propertyWord(
        connection_, root_, internAtom(connection_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return active && *active != XCB_WINDOW_NONE ? xcb_window_t{*active} : inputFocusWindow();
}

xcb_window_t X11KeyboardFocus::topLevelWindow(xcb_window_t window) const {
    const xcb_atom_t wmState = internAtom(connection_, "WM_STATE");
    xcb_window_t client = XCB_WINDOW_NONE;
    xcb_window_t top = XCB_WINDOW_NONE;
    while (window != XCB_WINDOW_NONE && window != root_) {
        // The first window with WM_STATE on the way up is kept, yet the climb goes on to the root:
        // only reaching it shows that the chain of parents is intact.
        if (client == XCB_WINDOW_NONE && wmState != XCB_ATOM_NONE &&
            hasProperty(connection_, window, wmState)) {
            client = window;
        }
        top = window;
        window = parentWindow(connection_, window);
    }
    if (window == XCB_WINDOW_NONE) {
        return XCB_WINDOW_NONE;
    }
    return client != XCB_WINDOW_NONE ? client : top;
}

xcb_window_t X11KeyboardFocus::keyboardWindow() const {
    const xcb_window_t focused = inputFocusWindow();
    return topLevelWindow(focused != XCB_WINDOW_NONE ? focused : activeWindow());
}

bool X11KeyboardFocus::whileKeyboardWindow(xcb_window_t window,
                                           const std::function<void()>& send) const {
    // Without this check a None window would equal keyboardWindow()'s answer for "no window", and
    // `send` would run.
    if (window == XCB_WINDOW_NONE) {
        return false;
    }
    xcb_grab_server(connection_);
    const bool focused = keyboardWindow() == window;
    if (focused) {
        send();
    }
    // The server takes the others' requests again only once it has read what was sent.
    xcb_ungrab_server(connection_);
    xcb_flush(connection_);
    return focused;
}

} // namespace pemroy
