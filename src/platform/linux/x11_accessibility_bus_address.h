#pragma once

#include <QByteArray>
#include <QString>

#include <utility>

namespace pemroy {

// The address of the accessibility bus as an X display publishes it to its programs: the root
// window's property AT_SPI_BUS, which at-spi2-core's bus launcher sets when it starts the bus.
// Qt 5 programs find the bus reliably only there: asked of the session bus instead, their
// bridge loses a race on a busy machine and stays off the bus ("Not connected to D-Bus server").
class X11AccessibilityBusAddress {
public:
    // display: an X display name (":1"); empty for $DISPLAY.
    explicit X11AccessibilityBusAddress(QByteArray display) : display_(std::move(display)) {}

    // The address published now; empty when there is none or the display cannot be reached.
    QString published() const;
    // Publishes the address, replacing any there; false when the display cannot be reached.
    bool publish(const QString& address) const;
    // Publishes the address unless the display has one already (the launcher's, or another
    // session's on a shared display, which is not this process's to replace); true when this
    // call published it.
    bool publishWhereNone(const QString& address) const;
    // Takes the address back if the display still has exactly `address`: what this process
    // published and nobody replaced since. True when it was taken back.
    bool withdraw(const QString& address) const;

private:
    const QByteArray display_;
};

} // namespace pemroy
