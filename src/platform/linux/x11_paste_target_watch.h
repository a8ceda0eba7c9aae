#pragma once

#include "platform/interface/paste_target_watch.h"

#include <xcb/xcb.h>

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace pemroy {

// The X client behind a window that was just sent a paste chord, watched over a connection of
// its own. It is asked the window manager's ping (_NET_WM_PING): an application answers it from
// its event loop, after the key events that came before it, so an answer says that the chord
// has been handled, and no answer yet that the application is busy. An application that does
// not speak the ping (Tk) is known to be busy only while its local process is stopped. Windows are
// told apart by client: the X server gives each client's windows ids from one block, the window's
// own.
class X11PasteTargetWatch : public PasteTargetWatch {
public:
    // Watches the client of `window` over `connection` (taken over, closed with the watch).
    static std::unique_ptr<PasteTargetWatch> start(xcb_connection_t* connection, xcb_window_t root,
                                                   xcb_window_t window);
    ~X11PasteTargetWatch() override;
    X11PasteTargetWatch(const X11PasteTargetWatch&) = delete;
    X11PasteTargetWatch& operator=(const X11PasteTargetWatch&) = delete;

    void ask() override;
    std::optional<bool> answered() override;
    bool showsANewWindow() override;

private:
    X11PasteTargetWatch(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window);
    // Reads the events that have arrived, without waiting.
    void takeInEvents();
    bool sameClient(xcb_window_t window) const;
    bool sendPing();

    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_window_t window_;
    uint32_t clientMask_ = 0;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    bool speaksPing_ = false;
    // The window's local process, where it is known.
    std::optional<qint64> processId_;
    // The number the ping carries, which its answer gives back.
    uint32_t pingStamp_ = 0;
    std::optional<bool> answered_;
    // Windows of the client created since the watch began.
    std::vector<xcb_window_t> created_;
};

} // namespace pemroy
