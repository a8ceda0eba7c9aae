#include "platform/linux/linux_accessibility_backend.h"

#include "platform/linux/xtest_display.h"

namespace pemroy {

LinuxAccessibilityBackend::LinuxAccessibilityBackend(QByteArray display)
    : display_(std::move(display)) {}

bool LinuxAccessibilityBackend::isTrusted() {
    return XTestDisplay(display_).acceptsSyntheticInput();
}

} // namespace pemroy
