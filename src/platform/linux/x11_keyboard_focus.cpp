#include "platform/linux/x11_keyboard_focus.h"

#include "platform/linux/xcb_basics.h"

namespace pemroy {
namespace {

// Whether the window has the property, of any type.
bool hasProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ANY, 0, 0),
        nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

xcb_window_t parentOf(xcb_connection_t* connection, xcb_window_t window) {
    const XcbPtr<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace

xcb_window_t X11KeyboardFocus::inputFocusWindow() const {
    const XcbPtr<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    // PointerRoot (1) and None (0) name no window.
    return focus && focus->focus > 1 ? focus->focus : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_window_t X11KeyboardFocus::activeWindow() const {
    const xcb_atom_t property = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, property, XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4) {
        const auto active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        if (active != XCB_WINDOW_NONE) {
            return active;
        }
    }
    return inputFocusWindow();
}

xcb_window_t X11KeyboardFocus::topLevelWindow(xcb_window_t window) const {
    const xcb_atom_t wmState = internAtom(connection_, "WM_STATE");
    xcb_window_t client = XCB_WINDOW_NONE;
    xcb_window_t top = XCB_WINDOW_NONE;
    while (window != XCB_WINDOW_NONE && window != root_) {
        if (client == XCB_WINDOW_NONE && wmState != XCB_ATOM_NONE &&
            hasProperty(connection_, window, wmState)) {
            client = window;
        }
        top = window;
        window = parentOf(connection_, window);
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
