#pragma once

#include "platform/accessibility_backend.h"

#include <atomic>

namespace pemroy {

// Accessibility trust that a test grants or revokes at any moment, also while a watch runs;
// trusted until told otherwise. Counts the trust checks so a test can wait for the next one.
class SimAccessibilityBackend : public AccessibilityBackend {
public:
    bool isTrusted() override;
    void setTrusted(bool trusted);
    int trustChecks() const { return trustChecks_.load(); }

private:
    std::atomic<bool> trusted_{true};
    std::atomic<int> trustChecks_{0};
};

} // namespace pemroy
