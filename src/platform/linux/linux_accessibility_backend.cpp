#include "platform/linux/linux_accessibility_backend.h"

namespace pemroy {

LinuxAccessibilityBackend::LinuxAccessibilityBackend(QByteArray display)
    : syntheticInput_(std::move(display)) {}

bool LinuxAccessibilityBackend::isTrusted() {
    return syntheticInput_.acceptsSyntheticInput();
}

} // namespace pemroy
