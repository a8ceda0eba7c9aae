/*
 * Names the two guard verdicts and converts them to and from text through one table.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// The output guard's verdict on a language-model output.
enum class GuardOutcome {
    accepted,
    rejected,
};

inline constexpr RawValueTable<GuardOutcome, 2> kGuardOutcomeRawValues{{
    {GuardOutcome::accepted, "accepted"},
    {GuardOutcome::rejected, "rejected"},
}};

inline QString toRaw(GuardOutcome value) {
    return rawValueIn(kGuardOutcomeRawValues, value);
}
inline std::optional<GuardOutcome> guardOutcomeFromRaw(QStringView raw) {
    return valueForRawIn(kGuardOutcomeRawValues, raw);
}
inline size_t qHash(GuardOutcome value, size_t seed = 0) {
    // The leading `::` reaches Qt's integer hash; unqualified lookup would stop at the overloads
    // in this namespace.
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
