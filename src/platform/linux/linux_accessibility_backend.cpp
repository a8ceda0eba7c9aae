#include "platform/linux/linux_accessibility_backend.h"

#include "platform/linux/x11_accessibility_bus_address.h"
#include "platform/support/logger.h"

#include <QPointer>

namespace pemroy {

LinuxAccessibilityBackend::LinuxAccessibilityBackend(QByteArray display,
                                                     const QString& sessionBusAddress)
    : display_(display), syntheticInput_(std::move(display)),
      assistiveTechnologies_(sessionBusAddress) {
    connect(&assistiveTechnologies_, &AssistiveTechnologySwitch::changed, this, [this] {
        if (accessChanged_) {
            accessChanged_();
        }
    });
    atspi_.setBusReplacedHandler([this] {
        restartNeeded_ = true;
        if (accessChanged_) {
            accessChanged_();
        }
    });
}

LinuxAccessibilityBackend::~LinuxAccessibilityBackend() {
    // An address left behind would send programs started later to a bus that may be gone.
    if (publishedBusAddress_ &&
        X11AccessibilityBusAddress(display_).withdraw(*publishedBusAddress_)) {
        Logger(QStringLiteral("LinuxAccessibilityBackend"))
            .notice(QStringLiteral("Took the accessibility bus's address off the X display"));
    }
}

bool LinuxAccessibilityBackend::isTrusted() {
    return syntheticInput_.acceptsSyntheticInput();
}

QCoro::Task<bool> LinuxAccessibilityBackend::allowAccess() {
    const QPointer<LinuxAccessibilityBackend> self(this);
    // Turned on even where keys cannot be sent yet: programs that read the switch when they
    // start find it on whatever else is missing.
    co_await assistiveTechnologies_.turnOn();
    if (!self) {
        co_return false;
    }
    // Qt 5 programs find the bus reliably only through its address on the X display, which the
    // launcher publishes when it starts the bus, but not where it started it with no X display
    // known to it (before the session's display was there). An address already there is left
    // as it is: it may be another session's on a shared display.
    const std::optional<QString> address = co_await assistiveTechnologies_.busAddress();
    if (!self) {
        co_return false;
    }
    if (address) {
        if (!publishedBusAddress_ &&
            X11AccessibilityBusAddress(display_).publishWhereNone(*address)) {
            publishedBusAddress_ = *address;
            Logger(QStringLiteral("LinuxAccessibilityBackend"))
                .notice(QStringLiteral("Published the accessibility bus's address on the X "
                                       "display"));
        }
    }
    co_return isAccessAllowed();
}

} // namespace pemroy
