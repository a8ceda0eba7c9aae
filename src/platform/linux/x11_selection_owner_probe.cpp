/*
 * Finds out whether the current owner of an X selection still reacts, by asking it for a harmless
 * conversion over a short-lived connection of its own. Each call connects, looks up the owner and,
 * unless that owner is still in its backoff, sends the request and waits for the answer. The owner
 * that stayed silent and its deadline are the only state carried from one call to the next.
 */
#include "platform/linux/x11_selection_owner_probe.h"

#include "platform/linux/xcb_basics.h"
#include "platform/support/logger.h"

#include <QElapsedTimer>

#include <cstring>

#include <poll.h>

namespace pemroy {
namespace {

struct ProbeDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using ProbeConnection = std::unique_ptr<xcb_connection_t, ProbeDisconnect>;

// Waits for the owner's answer to a conversion into `window`, at most `timeout`.
bool ownerAnswered(xcb_connection_t* connection, xcb_window_t window,
                   std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        // The queue is emptied before polling, because events xcb has already read no longer make
        // the descriptor readable.
        while (const XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection)}) {
            // The mask drops the bit that marks events sent by another client, as an owner's
            // answer is. A refusal counts as an answer too, since the property is not looked at.
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->requestor == window) {
                return true;
            }
        }
        // Recomputed each round, so unrelated events cannot stretch the wait: after 120 of 300 ms,
        // the next poll gets at most 180.
        const qint64 left = timeout.count() - timer.elapsed();
        if (left <= 0 || xcb_connection_has_error(connection) != 0) {
            return false;
        }
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left));
    }
}

} // namespace

X11SelectionOwnerProbe::X11SelectionOwnerProbe(QByteArray selection, QByteArray display)
    : selection_(std::move(selection)), display_(std::move(display)) {}

bool X11SelectionOwnerProbe::ownerAnswers() {
    int screen = 0;
    const ProbeConnection connection(
        xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), &screen));
    if (xcb_connection_has_error(connection.get()) != 0) {
        return true;
    }
    const xcb_atom_t selection = internAtom(connection.get(), selection_.constData());
    const XcbPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection.get(), xcb_get_selection_owner(connection.get(), selection), nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return true;
    }
    // A different owner window is asked at once, even before the deadline set for the previous
    // one.
    if (silentOwner_ == owner->owner && !silentUntil_.hasExpired()) {
        return false;
    }
    const xcb_window_t window = xcb_generate_id(connection.get());
    xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, window,
                      rootWindowOfScreen(connection.get(), screen), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(connection.get(), window, selection,
                          internAtom(connection.get(), "TARGETS"),
                          internAtom(connection.get(), "PEMROY_SELECTION_PROBE"), XCB_CURRENT_TIME);
    // Without the flush the request could stay in xcb's buffer while the poll waits for its
    // answer.
    xcb_flush(connection.get());
    if (ownerAnswered(connection.get(), window, kAnswerTimeout)) {
        silentOwner_.reset();
        return true;
    }
    Logger(QStringLiteral("X11SelectionOwnerProbe"))
        .notice(QStringLiteral("The owner of %{public}s did not answer within %ld ms; it is not "
                               "read for %ld ms"),
                QString::fromLatin1(selection_), kAnswerTimeout.count(),
                kUnresponsiveBackoff.count());
    silentOwner_ = owner->owner;
    silentUntil_.setRemainingTime(kUnresponsiveBackoff);
    return false;
}

} // namespace pemroy
