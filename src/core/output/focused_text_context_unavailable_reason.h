#pragma once

#include "core/coding/raw_value_table.h"

namespace pemroy {

// Why no text before the caret could be read, in the order the reader tests.
enum class FocusedTextContextUnavailableReason {
    accessibilityNotTrusted,
    focusedElementUnavailable,
    applicationMismatch,
    unsupportedRole,
    valueUnavailable,
    selectionUnavailable,
    emptyBeforeCursor,
};

// The names are the words the dictation log prints.
inline constexpr RawValueTable<FocusedTextContextUnavailableReason, 7>
    kFocusedTextContextUnavailableReasonNames{{
        {FocusedTextContextUnavailableReason::accessibilityNotTrusted, "accessibilityNotTrusted"},
        {FocusedTextContextUnavailableReason::focusedElementUnavailable,
         "focusedElementUnavailable"},
        {FocusedTextContextUnavailableReason::applicationMismatch, "applicationMismatch"},
        {FocusedTextContextUnavailableReason::unsupportedRole, "unsupportedRole"},
        {FocusedTextContextUnavailableReason::valueUnavailable, "valueUnavailable"},
        {FocusedTextContextUnavailableReason::selectionUnavailable, "selectionUnavailable"},
        {FocusedTextContextUnavailableReason::emptyBeforeCursor, "emptyBeforeCursor"},
    }};

inline QString toRaw(FocusedTextContextUnavailableReason reason) {
    return rawValueIn(kFocusedTextContextUnavailableReasonNames, reason);
}

} // namespace pemroy
