#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// How a stored dictation got its label, kept in the history as the raw value.
enum class SessionLabelSource {
    // The user typed the text that should have come out.
    userCorrection,
    // The user approved the processed text as correct.
    explicitApproval,
};

inline constexpr RawValueTable<SessionLabelSource, 2> kSessionLabelSourceRawValues{{
    {SessionLabelSource::userCorrection, "user_correction"},
    {SessionLabelSource::explicitApproval, "explicit_approval"},
}};

inline QString toRaw(SessionLabelSource value) {
    return rawValueIn(kSessionLabelSourceRawValues, value);
}
inline std::optional<SessionLabelSource> sessionLabelSourceFromRaw(QStringView raw) {
    return valueForRawIn(kSessionLabelSourceRawValues, raw);
}
inline size_t qHash(SessionLabelSource value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
