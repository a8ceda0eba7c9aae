#pragma once

#include <QtGlobal>

namespace pemroy {

// A range of text in UTF-16 code units, as selections and carets are counted throughout the
// system. Backends whose accessibility interface counts otherwise convert at their boundary.
// A backend may report negative values when the application does.
struct AccessibilityTextRange {
    qint64 location = 0;
    qint64 length = 0;

    bool operator==(const AccessibilityTextRange&) const = default;
};

} // namespace pemroy
