/*
 * Asks the X server of a display for window lists that a window manager publishes as properties on
 * the root window. Each query goes through one private reader, which makes fresh round trips on
 * the object's own connection, so two calls can see different states. A failed connection or
 * request gives an empty list, which callers see as 0 or -1.
 */
#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pemroy::test {

// The window manager's view of a desktop's windows, read as a pager reads it.
class WindowStack {
public:
    explicit WindowStack(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~WindowStack() { xcb_disconnect(connection_); }
    // The destructor disconnects, so a copy would close the same connection twice.
    WindowStack(const WindowStack&) = delete;
    WindowStack& operator=(const WindowStack&) = delete;

    // The managed windows from the bottom to the top.
    std::vector<xcb_window_t> bottomToTop() const {
        return rootWindows("_NET_CLIENT_LIST_STACKING");
    }
    // The window that has the keyboard; 0 for none.
    xcb_window_t active() const {
        const std::vector<xcb_window_t> windows = rootWindows("_NET_ACTIVE_WINDOW");
        // A property that holds window 0 gives the same result as an absent one.
        return windows.empty() ? 0 : windows.front();
    }
    // Where the window stands from the bottom; -1 when it is not managed.
    int position(xcb_window_t window) const {
        const std::vector<xcb_window_t> order = bottomToTop();
        for (std::size_t index = 0; index < order.size(); ++index) {
            if (order[index] == window) {
                return int(index);
            }
        }
        // With the order {A, B, C}, C gives 2 and A gives 0, so a larger result is nearer the top.
        return -1;
    }

private:
    std::vector<xcb_window_t> rootWindows(const char* property) const {
        std::vector<xcb_window_t> windows;
        // xcb_connect reports failure through this check, not by a null pointer; without it the
        // setup read next would be null.
        if (xcb_connection_has_error(connection_) != 0) {
            return windows;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(property)),
                            property),
            nullptr);
        // A property that is absent or not of type WINDOW gives a reply with no value, hence an
        // empty list.
        xcb_get_property_reply_t* reply =
            atom == nullptr
                ? nullptr
                : xcb_get_property_reply(connection_,
                                         xcb_get_property(connection_, 0, screen->root, atom->atom,
                                                          XCB_ATOM_WINDOW, 0, 1024),
                                         nullptr);
        if (reply != nullptr) {
            const auto* values = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            // The length is in bytes and a window id takes 4, so 12 bytes make 3 windows. They are
            // copied because the values lie inside the reply, freed below.
            windows.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(atom);
        std::free(reply);
        return windows;
    }

    xcb_connection_t* connection_;
};

} // namespace pemroy::test
