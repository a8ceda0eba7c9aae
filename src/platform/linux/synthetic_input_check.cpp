#include "platform/linux/synthetic_input_check.h"

#include "platform/linux/xcb_basics.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

#include <poll.h>

namespace pemroy {
namespace {

constexpr char kXTest[] = "XTEST";

// Whether the server is still at the other end, without a round trip: a closed connection makes
// the socket readable, and reading it is how xcb learns of the end.
bool stillConnected(xcb_connection_t* connection) {
    pollfd socket{xcb_get_file_descriptor(connection), POLLIN, 0};
    if (::poll(&socket, 1, 0) > 0) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            std::free(event);
        }
    }
    return xcb_connection_has_error(connection) == 0;
}

} // namespace

SyntheticInputCheck::SyntheticInputCheck(QByteArray display) : display_(std::move(display)) {}

SyntheticInputCheck::~SyntheticInputCheck() {
    disconnect();
}

void SyntheticInputCheck::disconnect() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    answer_.reset();
}

bool SyntheticInputCheck::acceptsSyntheticInput() {
    const std::lock_guard lock(mutex_);
    if (connection_ != nullptr && !stillConnected(connection_)) {
        disconnect(); // the server went away; a new one may be there now
    }
    if (answer_) {
        return *answer_;
    }
    if (connection_ == nullptr) {
        connection_ = xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), nullptr);
        if (xcb_connection_has_error(connection_) != 0) {
            disconnect();
            return false;
        }
    }
    const XcbPtr<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(
        connection_, xcb_query_extension(connection_, std::strlen(kXTest), kXTest), nullptr));
    if (!reply) {
        disconnect();
        return false;
    }
    answer_ = reply->present != 0;
    return *answer_;
}

} // namespace pemroy
