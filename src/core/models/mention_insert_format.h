/*
 * Gives the mention formats fixed text names and converts both ways through one table, so the two
 * directions cannot disagree.
 */
#pragma once

#include "core/coding/raw_value_table.h"

namespace pemroy {

// How a file mention is written into the dictated text.
enum class MentionInsertFormat {
    atRelativePath,
    relativePath,
    absolutePath,
};

// A new enumerator needs its own row here and a count raised from 3.
inline constexpr RawValueTable<MentionInsertFormat, 3> kMentionInsertFormatRawValues{{
    {MentionInsertFormat::atRelativePath, "atRelativePath"},
    {MentionInsertFormat::relativePath, "relativePath"},
    {MentionInsertFormat::absolutePath, "absolutePath"},
}};

inline QString toRaw(MentionInsertFormat value) {
    return rawValueIn(kMentionInsertFormatRawValues, value);
}
inline std::optional<MentionInsertFormat> mentionInsertFormatFromRaw(QStringView raw) {
    return valueForRawIn(kMentionInsertFormatRawValues, raw);
}

} // namespace pemroy
