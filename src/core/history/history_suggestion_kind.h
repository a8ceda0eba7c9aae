#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// What a vocabulary suggestion proposes.
enum class HistorySuggestionKind {
    // A canonical term worth adding to the vocabulary.
    vocabularyHint,
    // A form the recogniser wrote and the term it should become, proven by labelled history.
    exactCorrection,
};

inline constexpr RawValueTable<HistorySuggestionKind, 2> kHistorySuggestionKindRawValues{{
    {HistorySuggestionKind::vocabularyHint, "vocabulary_hint"},
    {HistorySuggestionKind::exactCorrection, "exact_correction"},
}};

inline QString toRaw(HistorySuggestionKind value) {
    return rawValueIn(kHistorySuggestionKindRawValues, value);
}
// Exactly the raw values: another case or surrounding spaces give none.
inline std::optional<HistorySuggestionKind> historySuggestionKindFromRaw(QStringView raw) {
    return valueForRawIn(kHistorySuggestionKindRawValues, raw);
}
inline size_t qHash(HistorySuggestionKind value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

} // namespace pemroy
