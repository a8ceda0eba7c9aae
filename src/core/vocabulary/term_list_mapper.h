#pragma once

#include "core/vocabulary/term_entry.h"
#include "core/vocabulary/term_replacement.h"

#include <QList>
#include <QStringList>

namespace pemroy::TermListMapper {

// The term of a replacement may have at most this many characters.
inline constexpr qsizetype kMaximumReplacementTermLength = 64;
// The editor's term list holds at most this many terms.
inline constexpr qsizetype kMaximumTerms = 100;

// The stored form of a vocabulary scope.
struct SplitTerms {
    QStringList vocabulary;
    QList<TermReplacement> replacements;

    bool operator==(const SplitTerms& other) const {
        return canonicallyEqualTexts(vocabulary, other.vocabulary) &&
               replacements == other.replacements;
    }
};

// Editor rows to the stored form.
SplitTerms split(const QList<TermEntry>& entries);

// The stored form to editor rows: one row per replacement, then one per remaining term, each
// with a new identifier.
QList<TermEntry> makeEntries(const QStringList& vocabulary,
                             const QList<TermReplacement>& replacements);

} // namespace pemroy::TermListMapper
