/*
 * Tests whether the X display can be opened by connecting to it once and closing again, and turns
 * a failure into a message built from a reason and a piece of advice.
 */
#include "platform/linux/x11_session_check.h"

#include <QtGlobal>

#include <xcb/xcb.h>

namespace pemroy {

std::optional<QString> X11SessionCheck::problem(const QByteArray& display,
                                                const QByteArray& waylandDisplay) {
    QString reason;
    if (display.isEmpty()) {
        reason = QStringLiteral("DISPLAY is not set");
    } else {
        xcb_connection_t* const connection = xcb_connect(display.constData(), nullptr);
        const bool reached = xcb_connection_has_error(connection) == 0;
        // A failed connection is an object too, and must be given back.
        xcb_disconnect(connection);
        if (reached) {
            return std::nullopt;
        }
        reason = QStringLiteral("the X display \"%1\" cannot be opened")
                     .arg(QString::fromLocal8Bit(display));
    }
    const QString advice =
        waylandDisplay.isEmpty()
            ? QStringLiteral("Start it from a desktop session running on X11.")
            : QStringLiteral("This looks like a Wayland session: start it where Xwayland "
                             "provides an X display (DISPLAY set), or from an X11 session.");
    // Both texts go in with one call, so a "%2" inside the display name is not taken for a
    // placeholder.
    return QStringLiteral("Pemroy needs an X11 session (%1). %2").arg(reason, advice);
}

// An unset variable reads as empty, which leads to the "DISPLAY is not set" reason without a
// connection attempt.
std::optional<QString> X11SessionCheck::problemInThisSession() {
    return problem(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"));
}

} // namespace pemroy
