#include "platform/sim/sim_accessibility_backend.h"

namespace pemroy {

bool SimAccessibilityBackend::isTrusted() {
    ++trustChecks_;
    return trusted_.load();
}

void SimAccessibilityBackend::setTrusted(bool trusted) {
    trusted_.store(trusted);
}

} // namespace pemroy
