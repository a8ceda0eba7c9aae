/*
 * Tracks whether a compositing manager runs on an X display, over a private xcb connection. The
 * constructor reads the selection's owner, then asks XFixes for events and lets a socket notifier
 * watch the connection. Each wake-up drains the queued events, and the owner is asked for again
 * only if one of them was a selection event. activeChanged goes out only when the answer differs
 * from active_.
 */
#include "platform/linux/x11_desktop_compositing.h"

#include "platform/linux/xcb_basics.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace pemroy {

X11DesktopCompositing::X11DesktopCompositing(QByteArray displayName) {
    connectToDisplay(displayName);
}

X11DesktopCompositing::~X11DesktopCompositing() {
    // The notifier watches the connection's descriptor, so it goes before xcb_disconnect closes
    // that.
    notifier_.reset();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

void X11DesktopCompositing::connectToDisplay(const QByteArray& displayName) {
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect returns an object even when it fails, and that too must be freed.
        xcb_disconnect(connection);
        return;
    }
    // Kept from here on, so the destructor closes it whichever return below is taken.
    connection_ = connection;
    const xcb_atom_t selection = compositingSelection(connection_, screenNumber);
    const xcb_window_t root = rootWindowOfScreen(connection_, screenNumber);
    if (selection == XCB_ATOM_NONE || root == XCB_WINDOW_NONE) {
        return;
    }
    selection_ = selection;
    active_ = selectionHasOwner(connection_, selection_);

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
    if (xfixes == nullptr || xfixes->present == 0) {
        log_.notice(QStringLiteral("No XFixes: a compositing manager that starts or stops later "
                                   "is not noticed"));
        return;
    }
    // The extension answers nothing before its version has been asked.
    const XcbPtr<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection_, xcb_xfixes_query_version(connection_, 1, 0), nullptr));
    if (!version) {
        return;
    }
    // The server assigns an extension's event numbers, so the base is kept for readEvents to add
    // to.
    firstXFixesEvent_ = xfixes->first_event;
    xcb_xfixes_select_selection_input(connection_, root, selection_,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection_);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    log_.info(QStringLiteral("Compositing manager %{public}s"),
              active_ ? QStringLiteral("running") : QStringLiteral("absent"));
}

void X11DesktopCompositing::readEvents() {
    bool ownerChanged = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask drops the bit that marks events sent by another client: 0xD7 becomes 0x57.
        ownerChanged = ownerChanged || (event->response_type & 0x7F) ==
                                           firstXFixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY;
        std::free(event);
    }
    // xcb_poll_for_event gives null both for an empty queue and for a broken connection; only this
    // check tells them apart.
    if (xcb_connection_has_error(connection_) != 0) {
        // The display is gone: nothing more will change.
        notifier_.reset();
        return;
    }
    if (!ownerChanged) {
        return;
    }
    // Several changes may arrive in one batch, so the present owner counts: one manager replacing
    // another leaves the answer true and emits nothing.
    const bool active = selectionHasOwner(connection_, selection_);
    if (active != active_) {
        active_ = active;
        log_.notice(QStringLiteral("Compositing manager %{public}s"),
                    active ? QStringLiteral("started") : QStringLiteral("stopped"));
        emit activeChanged(active);
    }
}

} // namespace pemroy
