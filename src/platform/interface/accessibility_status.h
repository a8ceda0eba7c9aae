#pragma once

namespace pemroy {

// The result code of an accessibility request. Logged as a number; -1 is left free for
// "no request was made".
enum class AccessibilityStatus : int {
    success = 0,
    // The application answered that it could not do it.
    failure = 1,
    // The application did not answer within the short accessibility timeout.
    cannotComplete = 2,
    // The element does not offer the attribute or action (for example no editable text).
    notSupported = 3,
    // The element no longer exists.
    invalidElement = 4,
    // The element has no such value at the moment (for example nothing has the focus).
    noValue = 5,
    // The desktop's accessibility bus is not there.
    notEnabled = 6,
};

inline int toInt(AccessibilityStatus status) {
    return static_cast<int>(status);
}

} // namespace pemroy
