/*
 * Gives each reason a fixed string and converts in both directions through one table.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// Why a recording ended; the raw values appear in log lines.
enum class RecordingStopReason {
    userRequested,
    maximumDurationReached,
};

// A new case needs a row here and a larger count. Without its row, toRaw returns a null string and
// the reverse lookup can never produce the case.
inline constexpr RawValueTable<RecordingStopReason, 2> kRecordingStopReasonRawValues{{
    {RecordingStopReason::userRequested, "user_requested"},
    {RecordingStopReason::maximumDurationReached, "maximum_duration_reached"},
}};

inline QString toRaw(RecordingStopReason value) {
    return rawValueIn(kRecordingStopReasonRawValues, value);
}
inline std::optional<RecordingStopReason> recordingStopReasonFromRaw(QStringView raw) {
    return valueForRawIn(kRecordingStopReasonRawValues, raw);
}
inline size_t qHash(RecordingStopReason value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
