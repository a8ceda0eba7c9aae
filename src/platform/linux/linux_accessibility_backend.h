#pragma once

#include "platform/accessibility_backend.h"

#include <QByteArray>

namespace pemroy {

// Driving other applications on an X11 desktop needs a display that takes synthetic input:
// the process counts as trusted when the display opens and offers the XTEST extension.
// No display (a Wayland-only session, a console) means not trusted.
class LinuxAccessibilityBackend : public AccessibilityBackend {
public:
    // display: an X display name (":1"); empty for $DISPLAY.
    explicit LinuxAccessibilityBackend(QByteArray display = {});

    bool isTrusted() override;

private:
    const QByteArray display_;
};

} // namespace pemroy
