#pragma once

#include "core/vocabulary/left_out_terms.h"

#include <QString>
#include <QStringList>

namespace pemroy::VocabularyParser {

// Terms longer than this many characters are dropped from every list.
inline constexpr qsizetype kMaximumTermLength = 50;

// The term with control characters and line breaks turned into spaces, runs of horizontal
// whitespace collapsed to one ASCII space, and no whitespace at either end.
QString normalize(const QString& term);

// Normalised terms in their first order, without empty, over-long or repeated ones, cut to
// at most `maxCount`. Over-long terms and cut lists are logged. `maxCount` must not be
// negative (a negative count is treated as 0).
QStringList sanitize(const QStringList& terms, qsizetype maxCount);

// What sanitize keeps, and how many distinct terms it left out for their length or the limit.
struct SanitizedTerms {
    QStringList kept;
    LeftOutTerms leftOut;
};
SanitizedTerms sanitizeCounting(const QStringList& terms, qsizetype maxCount);

// The terms of a free text: one per line or between ASCII commas, cleaned with sanitize.
QStringList parse(const QString& text, qsizetype maxCount);

} // namespace pemroy::VocabularyParser
