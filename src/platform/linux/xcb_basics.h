#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

} // namespace pemroy
