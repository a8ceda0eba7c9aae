#pragma once

namespace pemroy {

// Access to other applications' user interface: whether this process may read and drive it.
class AccessibilityBackend {
public:
    virtual ~AccessibilityBackend() = default;

    // Never prompts the user and never blocks for long.
    virtual bool isTrusted() = 0;
};

} // namespace pemroy
