/*
 * Converts between the editor's rows and the stored pair of term list and replacements. `split`
 * trims each row, takes a replacement from it if the row qualifies, and passes its term on to the
 * vocabulary parser unless it is empty. `makeEntries` goes the other way and shows a term that is
 * the target of a replacement only in that replacement's row.
 */
#include "core/vocabulary/term_list_mapper.h"

#include "core/text/canonical_string_set.h"
#include "core/text/text_measure.h"
#include "core/vocabulary/vocabulary_parser.h"

namespace pemroy::TermListMapper {
namespace {

// A replacement whose term contains the misheard form would replace inside its own output
// every time it is applied.
bool givesReplacement(const QString& term, const QString& misheard) {
    return !term.isEmpty() && !misheard.isEmpty() && !text::canonicallyEqual(term, misheard) &&
           text::characterCount(term) <= kMaximumReplacementTermLength &&
           !containsCharacters(term, misheard);
}

} // namespace

SplitTerms split(const QList<TermEntry>& entries) {
    SplitTerms result;
    CanonicalStringSet replacedForms;
    QStringList terms;
    for (const TermEntry& entry : entries) {
        const QString term = text::trimmedHorizontalWhitespace(entry.term);
        const QString misheard = text::trimmedHorizontalWhitespace(entry.misheard);
        // The set is asked last, so a row that gives no replacement does not claim its misheard
        // form. When two qualifying rows share a form, the first wins and the later one still adds
        // its term below.
        if (givesReplacement(term, misheard) && replacedForms.insert(misheard)) {
            result.replacements.append(TermReplacement{misheard, term});
        }
        if (!term.isEmpty()) {
            terms.append(term);
        }
    }
    result.vocabulary = VocabularyParser::parse(terms.join(QLatin1Char('\n')), kMaximumTerms);
    return result;
}

QList<TermEntry> makeEntries(const QStringList& vocabulary,
                             const QList<TermReplacement>& replacements) {
    QList<TermEntry> entries;
    CanonicalStringSet replacementTerms;
    for (const TermReplacement& replacement : replacements) {
        entries.append(TermEntry{QUuid::createUuid(), replacement.replacement, replacement.phrase});
        replacementTerms.insert(replacement.replacement);
    }
    for (const QString& term : vocabulary) {
        if (!replacementTerms.contains(term)) {
            entries.append(TermEntry{QUuid::createUuid(), term, QString()});
        }
    }
    return entries;
}

} // namespace pemroy::TermListMapper
