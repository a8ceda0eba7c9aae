/*
 * Lists the guard's rejection reasons and ties each to its stored text through one table that
 * serves both directions. The hash uses the enumerator's number, while storage uses the text, so
 * the two do not depend on each other.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// Why the output guard rejected a language-model output. The raw values are stored in the
// history database, so they must never change.
enum class GuardReason {
    // A new reason needs a row in the table below, a larger table size and a place in the
    // isRescuable switch of the text processor.
    nonEmptyOutputForEmptyInput,
    emptyOutput,
    urlChanged,
    numericTokenChanged,
    alphanumericTokenChanged,
    whitespaceChanged,
    contentDeleted,
    symbolOnlyInputExpanded,
    lengthChangeExceeded,
    editDistanceExceeded,
    conflictingPhoneticEvidence,
};

inline constexpr RawValueTable<GuardReason, 11> kGuardReasonRawValues{{
    {GuardReason::nonEmptyOutputForEmptyInput, "non_empty_output_for_empty_input"},
    {GuardReason::emptyOutput, "empty_output"},
    {GuardReason::urlChanged, "url_changed"},
    {GuardReason::numericTokenChanged, "numeric_token_changed"},
    {GuardReason::alphanumericTokenChanged, "alphanumeric_token_changed"},
    {GuardReason::whitespaceChanged, "whitespace_changed"},
    {GuardReason::contentDeleted, "content_deleted"},
    {GuardReason::symbolOnlyInputExpanded, "symbol_only_input_expanded"},
    {GuardReason::lengthChangeExceeded, "length_change_exceeded"},
    {GuardReason::editDistanceExceeded, "edit_distance_exceeded"},
    {GuardReason::conflictingPhoneticEvidence, "conflicting_phonetic_evidence"},
}};

inline QString toRaw(GuardReason value) {
    return rawValueIn(kGuardReasonRawValues, value);
}
// The result is optional, so a caller must be ready for stored text that gives no reason.
inline std::optional<GuardReason> guardReasonFromRaw(QStringView raw) {
    return valueForRawIn(kGuardReasonRawValues, raw);
}
inline size_t qHash(GuardReason value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
