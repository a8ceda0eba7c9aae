#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// How the Latin readings of a text and of its rewrite compare around a change that involves
// kanji.
enum class PhoneticSimilarityEvidence {
    // Both have a reading and the readings are equal.
    matchingReading,
    // Both have a reading and the readings differ.
    conflictingReading,
    // One of the texts has no complete reading.
    unavailable,
};

inline constexpr RawValueTable<PhoneticSimilarityEvidence, 3> kPhoneticSimilarityEvidenceRawValues{{
    {PhoneticSimilarityEvidence::matchingReading, "matching_reading"},
    {PhoneticSimilarityEvidence::conflictingReading, "conflicting_reading"},
    {PhoneticSimilarityEvidence::unavailable, "unavailable"},
}};

inline QString toRaw(PhoneticSimilarityEvidence value) {
    return rawValueIn(kPhoneticSimilarityEvidenceRawValues, value);
}
inline std::optional<PhoneticSimilarityEvidence>
phoneticSimilarityEvidenceFromRaw(QStringView raw) {
    return valueForRawIn(kPhoneticSimilarityEvidenceRawValues, raw);
}
inline size_t qHash(PhoneticSimilarityEvidence value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
