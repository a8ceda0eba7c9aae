#pragma once

#include "platform/interface/desktop_compositing.h"
#include "platform/support/logger.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace pemroy {

// A compositing manager on an X display owns the selection _NET_WM_CM_S<screen>. Its owner is
// read once, and XFixes reports every change of owner (a manager starting, stopping or
// crashing) on a connection of its own, read as soon as its socket has data: nothing is polled.
// Without a display, or without XFixes, the answer read at start stays.
class X11DesktopCompositing : public DesktopCompositing {
    Q_OBJECT

public:
    // An empty display name uses $DISPLAY.
    explicit X11DesktopCompositing(QByteArray displayName = {});
    ~X11DesktopCompositing() override;

    bool isActive() const override { return active_; }

private:
    void connectToDisplay(const QByteArray& displayName);
    void readEvents();

    Logger log_{QStringLiteral("X11DesktopCompositing")};
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t selection_ = 0;
    std::uint8_t firstXFixesEvent_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool active_ = false;
};

} // namespace pemroy
