#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace pemroy {

struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};

// A reply, event or error from xcb, which the receiver frees with free().
template <typename T> using XcbPtr = std::unique_ptr<T, XcbFree>;

// The root window of the connection's screen with this number (as xcb_connect reports it);
// XCB_WINDOW_NONE when the display has no such screen.
inline xcb_window_t rootWindowOfScreen(xcb_connection_t* connection, int screenNumber) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index) {
        xcb_screen_next(&screens);
    }
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The atom of that name, asked of the X server (and made when it is new); XCB_ATOM_NONE when
// the server gives no answer.
inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const XcbPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first 32-bit value of the window's property of that type (a CARDINAL, a WINDOW);
// std::nullopt when the window does not have it.
inline std::optional<std::uint32_t> propertyWord(xcb_connection_t* connection, xcb_window_t window,
                                                 xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The selection a compositing manager of the screen with this number owns while it runs,
// _NET_WM_CM_S<screen>; XCB_ATOM_NONE when the server gives no answer.
inline xcb_atom_t compositingSelection(xcb_connection_t* connection, int screenNumber) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber);
    return internAtom(connection, name.c_str());
}

// Whether some client owns the selection.
inline bool selectionHasOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    if (selection == XCB_ATOM_NONE) {
        return false;
    }
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// The number of the screen whose root window this is; -1 when it is no screen's.
inline int screenNumberOfRoot(xcb_connection_t* connection, xcb_window_t root) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int number = 0; screens.rem > 0; ++number, xcb_screen_next(&screens)) {
        if (screens.data->root == root) {
            return number;
        }
    }
    return -1;
}

// The window's parent; XCB_WINDOW_NONE for the root, and when the window is gone.
inline xcb_window_t parentWindow(xcb_connection_t* connection, xcb_window_t window) {
    const XcbPtr<xcb_query_tree_reply_t> reply(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    return reply ? reply->parent : xcb_window_t{XCB_WINDOW_NONE};
}

} // namespace pemroy
