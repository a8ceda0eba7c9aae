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
    // Publishes the address; false when the display cannot be reached.
    bool publish(const QString& address) const;

private:
    const QByteArray display_;
};

} // namespace pemroy
