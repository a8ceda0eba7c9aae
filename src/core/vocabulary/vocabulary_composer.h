#pragma once

#include "core/vocabulary/app_vocabulary_list.h"
#include "core/vocabulary/composed_vocabulary.h"

#include <QList>

#include <QStringList>

namespace pemroy::VocabularyComposer {

// The recogniser takes at most this many terms.
inline constexpr qsizetype kMaximumSttTerms = 100;

// The vocabulary of a recording: the application's terms before the global ones.
ComposedVocabulary compose(const QStringList& appVocabulary, const QStringList& globalVocabulary);

// The terms the recogniser expects whichever application has the focus (its terms are prepared
// before a recording starts, when the application is not known): the global terms, then each
// application's terms in the order of the lists, without repeats, prioritised and cut as the
// terms of a recording are.
QStringList recognizerVocabulary(const QStringList& globalVocabulary,
                                 const QList<AppVocabularyList>& appVocabularies);

// Without empty strings and repeats, first occurrences in order; no normalising.
QStringList deduplicate(const QStringList& terms);

// Terms of fewer than three words first, then the longer ones, each group in its order, cut
// to `maxCount` (nothing for a count below 1).
QStringList prioritizeForSTT(const QStringList& terms, qsizetype maxCount);

} // namespace pemroy::VocabularyComposer
