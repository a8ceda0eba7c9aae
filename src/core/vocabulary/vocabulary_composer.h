#pragma once

#include "core/vocabulary/composed_vocabulary.h"

#include <QStringList>

namespace pemroy::VocabularyComposer {

// The recogniser takes at most this many terms.
inline constexpr qsizetype kMaximumSttTerms = 100;

// The vocabulary of a recording: the application's terms before the global ones.
ComposedVocabulary compose(const QStringList& appVocabulary, const QStringList& globalVocabulary);

// Without empty strings and repeats, first occurrences in order; no normalising.
QStringList deduplicate(const QStringList& terms);

// Terms of fewer than three words first, then the longer ones, each group in its order, cut
// to `maxCount` (nothing for a count below 1).
QStringList prioritizeForSTT(const QStringList& terms, qsizetype maxCount);

} // namespace pemroy::VocabularyComposer
