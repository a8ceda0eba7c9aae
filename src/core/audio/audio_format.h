/*
 * Names the container formats and maps each to and from its raw text through one shared table, so
 * the two directions cannot drift apart.
 */
#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// Container format of a recording; capture always writes wav.
enum class AudioFormat {
    m4a,
    wav,
    mp3,
};

// The size is part of the type: a new format needs its row here and a higher count.
inline constexpr RawValueTable<AudioFormat, 3> kAudioFormatRawValues{{
    {AudioFormat::m4a, "m4a"},
    {AudioFormat::wav, "wav"},
    {AudioFormat::mp3, "mp3"},
}};

inline QString toRaw(AudioFormat value) {
    return rawValueIn(kAudioFormatRawValues, value);
}
inline std::optional<AudioFormat> audioFormatFromRaw(QStringView raw) {
    return valueForRawIn(kAudioFormatRawValues, raw);
}
inline size_t qHash(AudioFormat value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
