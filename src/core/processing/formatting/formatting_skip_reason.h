#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

class Localizer;

// Why the language-model formatting step was not run.
enum class FormattingSkipReason {
    transcriptTooLong,
};

inline constexpr RawValueTable<FormattingSkipReason, 1> kFormattingSkipReasonRawValues{{
    {FormattingSkipReason::transcriptTooLong, "transcript_too_long"},
}};

inline QString toRaw(FormattingSkipReason value) {
    return rawValueIn(kFormattingSkipReasonRawValues, value);
}
inline std::optional<FormattingSkipReason> formattingSkipReasonFromRaw(QStringView raw) {
    return valueForRawIn(kFormattingSkipReasonRawValues, raw);
}
inline size_t qHash(FormattingSkipReason value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

// A few words for a status line, in the display language.
QString shortReason(FormattingSkipReason reason, const Localizer& localizer);

} // namespace pemroy
