#include "platform/linux/x11_paste_target_watch.h"

#include "platform/linux/parent_process.h"
#include "platform/linux/x11_client_process.h"
#include "platform/linux/xcb_basics.h"

#include <QDateTime>

#include <algorithm>
#include <cstring>

namespace pemroy {
namespace {

// Whether the window's WM_PROTOCOLS list `protocol`.
bool speaksProtocol(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t protocols,
                    xcb_atom_t protocol) {
    const XcbPtr<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, protocols, XCB_ATOM_ATOM, 0, 64),
        nullptr));
    if (!reply || reply->format != 32) {
        return false;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, protocol) != atoms + count;
}

} // namespace

X11PasteTargetWatch::X11PasteTargetWatch(xcb_connection_t* connection, xcb_window_t root,
                                         xcb_window_t window)
    : connection_(connection), root_(root), window_(window),
      clientMask_(~xcb_get_setup(connection)->resource_id_mask) {}

X11PasteTargetWatch::~X11PasteTargetWatch() {
    xcb_disconnect(connection_);
}

std::unique_ptr<PasteTargetWatch>
X11PasteTargetWatch::start(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    std::unique_ptr<X11PasteTargetWatch> watch(new X11PasteTargetWatch(connection, root, window));
    // The answer to the ping goes to the root window, as do the reports of new windows; this
    // connection's interest in them changes nothing for other programs. Toolkits address the
    // answer differently: GTK and Tk to whoever hears of the root's children, Qt to whoever hears
    // of the root itself.
    const uint32_t interest = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &interest);
    watch->protocols_ = internAtom(connection, "WM_PROTOCOLS");
    watch->ping_ = internAtom(connection, "_NET_WM_PING");
    watch->speaksPing_ = watch->protocols_ != XCB_ATOM_NONE && watch->ping_ != XCB_ATOM_NONE &&
                         speaksProtocol(connection, window, watch->protocols_, watch->ping_);
    watch->processId_ = x11WindowProcess(connection, window);
    xcb_flush(connection);
    return watch;
}

void X11PasteTargetWatch::ask() {
    if (speaksPing_) {
        answered_ = !sendPing() ? std::nullopt : std::optional(false);
    }
}

bool X11PasteTargetWatch::sendPing() {
    // Any number the answer can be known by; the time is one no earlier ping of ours carried.
    pingStamp_ = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window_;
    ping.type = protocols_;
    ping.data.data32[0] = ping_;
    ping.data.data32[1] = pingStamp_;
    ping.data.data32[2] = window_;
    const xcb_void_cookie_t sent = xcb_send_event_checked(
        connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, sent));
    return !error;
}

void X11PasteTargetWatch::takeInEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const XcbPtr<xcb_generic_event_t> owned(event);
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->type == protocols_ && message->data.data32[0] == ping_ &&
                message->data.data32[1] == pingStamp_) {
                answered_ = true;
            }
            break;
        }
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            // A menu or tooltip is no question to the user.
            if (created->override_redirect == 0 && sameClient(created->window)) {
                created_.push_back(created->window);
            }
            break;
        }
        default:
            break;
        }
    }
}

bool X11PasteTargetWatch::sameClient(xcb_window_t window) const {
    return (window & clientMask_) == (window_ & clientMask_);
}

std::optional<bool> X11PasteTargetWatch::answered() {
    takeInEvents();
    // One that cannot be pinged still cannot have handled anything while it is stopped.
    if (answered_ != true && processId_ && isProcessStopped(*processId_)) {
        return false;
    }
    return answered_;
}

bool X11PasteTargetWatch::showsANewWindow() {
    takeInEvents();
    return std::any_of(created_.cbegin(), created_.cend(), [this](xcb_window_t window) {
        const XcbPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    });
}

} // namespace pemroy
