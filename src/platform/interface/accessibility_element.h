#pragma once

#include <memory>

namespace pemroy {

// A user-interface element of some application, as the accessibility backend that produced it
// knows it. Opaque to everyone else: core code only hands it back to that backend. Holding a
// reference keeps the element's handle alive (the element itself may still go away with its
// window, after which every call on it fails).
class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;
    AccessibilityElement(const AccessibilityElement&) = delete;
    AccessibilityElement& operator=(const AccessibilityElement&) = delete;

protected:
    AccessibilityElement() = default;
};

using AccessibilityElementRef = std::shared_ptr<AccessibilityElement>;

} // namespace pemroy
