/*
 * Names the origins of a tolerated replacement and converts them to and from text through one
 * table.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// Where a replacement the output guard tolerates comes from.
enum class GuardReplacementSource {
    // The origin decides what happens when a transcript is cut into chunks: dictionary allowances
    // go to every chunk, acoustic ones follow their position, and contextual ones are left out.
    dictionary,
    acousticAlternative,
    contextualNonword,
};

inline constexpr RawValueTable<GuardReplacementSource, 3> kGuardReplacementSourceRawValues{{
    {GuardReplacementSource::dictionary, "dictionary"},
    {GuardReplacementSource::acousticAlternative, "acousticAlternative"},
    {GuardReplacementSource::contextualNonword, "contextualNonword"},
}};

inline QString toRaw(GuardReplacementSource value) {
    return rawValueIn(kGuardReplacementSourceRawValues, value);
}
inline std::optional<GuardReplacementSource> guardReplacementSourceFromRaw(QStringView raw) {
    return valueForRawIn(kGuardReplacementSourceRawValues, raw);
}
inline size_t qHash(GuardReplacementSource value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
