/*
 * Reads, sets and deletes a text property on the root window of an X display, where other clients
 * can find it. Each public method opens a connection of its own through rootProperty() and closes
 * it on return. The two methods whose change depends on the present value hold a server grab from
 * the read to the change. An unreachable display gives an empty string or false.
 */
#include "platform/linux/x11_accessibility_bus_address.h"

#include "platform/linux/xcb_basics.h"

#include <cstring>
#include <memory>

namespace pemroy {
namespace {

constexpr char kProperty[] = "AT_SPI_BUS";
// Far more than an address takes, in 32-bit units as the X protocol counts them.
constexpr uint32_t kLongestAddress = 1024;

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// The display's connection, its default screen's root window and the property's atom; a null
// connection when any of them cannot be had.
struct RootProperty {
    // Callers test this member alone; when it is set, the other two are valid.
    XcbConnection connection;
    xcb_window_t root = XCB_WINDOW_NONE;
    xcb_atom_t atom = XCB_ATOM_NONE;
};

RootProperty rootProperty(const QByteArray& display) {
    int screen = 0;
    XcbConnection connection(
        xcb_connect(display.isEmpty() ? nullptr : display.constData(), &screen));
    // xcb_connect() returns a connection object even when it fails, so the error state is tested,
    // not the pointer.
    if (xcb_connection_has_error(connection.get()) != 0) {
        return {};
    }
    const xcb_window_t root = rootWindowOfScreen(connection.get(), screen);
    // The 0 has the server create the atom if it does not exist yet, so a first publish works.
    const XcbPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection.get(), xcb_intern_atom(connection.get(), 0, std::strlen(kProperty), kProperty),
        nullptr));
    if (root == XCB_WINDOW_NONE || !atom) {
        return {};
    }
    return {std::move(connection), root, atom->atom};
}

QString readAddress(const RootProperty& property) {
    const XcbPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(property.connection.get(),
                               xcb_get_property(property.connection.get(), 0, property.root,
                                                property.atom, XCB_ATOM_STRING, 0, kLongestAddress),
                               nullptr));
    // A property that does not exist is answered with format 0 and so reads as empty. The length
    // asked for is 1024 units of 4 bytes, so text past 4096 bytes is cut off.
    if (!reply || reply->format != 8) {
        return {};
    }
    return QString::fromLatin1(static_cast<const char*>(xcb_get_property_value(reply.get())),
                               xcb_get_property_value_length(reply.get()));
}

bool writeAddress(const RootProperty& property, const QString& address) {
    const QByteArray value = address.toLatin1();
    const xcb_void_cookie_t change = xcb_change_property_checked(
        property.connection.get(), XCB_PROP_MODE_REPLACE, property.root, property.atom,
        XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    // Waits for the server's answer, so the change has been sent before the caller closes the
    // connection.
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(property.connection.get(), change));
    return !error;
}

// Holds every other client off the display while it lives, so that what was read is still so
// when it is changed.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection) : connection_(connection) {
        // Not waited for: the server handles one connection's requests in order, so the grab
        // precedes the read that follows.
        xcb_grab_server(connection_);
    }
    ~ServerGrab() {
        xcb_ungrab_server(connection_);
        // Sends the release now, as xcb would otherwise keep it in its buffer.
        xcb_flush(connection_);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* connection_;
};

} // namespace

// An empty result means either that nothing is published or that the display could not be asked.
QString X11AccessibilityBusAddress::published() const {
    const RootProperty property = rootProperty(display_);
    return property.connection ? readAddress(property) : QString();
}

// Replaces whatever address is there, unlike publishWhereNone().
bool X11AccessibilityBusAddress::publish(const QString& address) const {
    const RootProperty property = rootProperty(display_);
    return property.connection && writeAddress(property, address);
}

bool X11AccessibilityBusAddress::publishWhereNone(const QString& address) const {
    const RootProperty property = rootProperty(display_);
    if (!property.connection) {
        return false;
    }
    // Declared after the connection's owner, so it is released before the connection closes.
    const ServerGrab grab(property.connection.get());
    return readAddress(property).isEmpty() && writeAddress(property, address);
}

bool X11AccessibilityBusAddress::withdraw(const QString& address) const {
    const RootProperty property = rootProperty(display_);
    if (!property.connection) {
        return false;
    }
    const ServerGrab grab(property.connection.get());
    // Leaves an address that another program has since put there. An empty argument is refused
    // first, as it would equal the empty result of a missing property.
    if (address.isEmpty() || readAddress(property) != address) {
        return false;
    }
    const XcbPtr<xcb_generic_error_t> error(xcb_request_check(
        property.connection.get(),
        xcb_delete_property_checked(property.connection.get(), property.root, property.atom)));
    return !error;
}

} // namespace pemroy
