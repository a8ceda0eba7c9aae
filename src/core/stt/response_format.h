/*
 * Maps each response format to its string form and back through one table, so that both directions
 * stay in step.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// The response form asked of a recogniser.
enum class ResponseFormat {
    json,
    text,
    verboseJson,
};

// A new enumerator needs a row here and a higher count in the type.
inline constexpr RawValueTable<ResponseFormat, 3> kResponseFormatRawValues{{
    {ResponseFormat::json, "json"},
    {ResponseFormat::text, "text"},
    {ResponseFormat::verboseJson, "verbose_json"},
}};

inline QString toRaw(ResponseFormat value) {
    return rawValueIn(kResponseFormatRawValues, value);
}
inline std::optional<ResponseFormat> responseFormatFromRaw(QStringView raw) {
    return valueForRawIn(kResponseFormatRawValues, raw);
}
// QHash finds this through argument-dependent lookup, which lets the enum be a key.
inline size_t qHash(ResponseFormat value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
