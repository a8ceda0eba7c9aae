/*
 * Reduces the difference between a recognised text and its processed version to one contiguous
 * replacement and returns it only if it is short, entirely Japanese and clear of known terms and
 * names. The checks run in sequence and the first failure yields nullopt, so a caller gets either
 * a fully vetted candidate or nothing. Offsets and lengths are counted in characters until the
 * name check, which converts them to UTF-16 positions.
 */
#include "core/processing/cleanup/contextual_correction_candidate.h"

#include "core/processing/cleanup/contiguous_replacement.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/text/text_measure.h"

#include <algorithm>

namespace pemroy {
namespace {

// Both limits are inclusive: an 8-character span replaced by 12 characters passes, while 9 or 13
// is rejected.
constexpr int kMaximumOriginalCharacters = 8;
constexpr int kMaximumReplacementCharacters = 12;

} // namespace

std::optional<ContextualCorrectionCandidate> ContextualCorrectionCandidate::singleLocalReplacement(
    const QString& original, const QString& processed, const QStringList& vocabulary,
    const QList<DictionaryEntry>& dictionary, const NaturalLanguage& naturalLanguage) {
    const std::optional<ContiguousReplacement> change =
        ContiguousReplacement::between(text::characters(original), text::characters(processed));
    if (!change) {
        return std::nullopt;
    }
    if (!isJapaneseOnly(change->original) || !isJapaneseOnly(change->replacement)) {
        return std::nullopt;
    }
    if (change->characterCount > kMaximumOriginalCharacters ||
        text::characterCount(change->replacement) > kMaximumReplacementCharacters) {
        return std::nullopt;
    }
    if (isProtectedByVocabularyOrDictionary(change->original, change->replacement, vocabulary,
                                            dictionary)) {
        return std::nullopt;
    }
    // Runs last, so name tagging of the whole original happens only for changes that passed every
    // other test.
    if (containsNamedEntity(original, change->startCharacterOffset, change->characterCount,
                            naturalLanguage)) {
        return std::nullopt;
    }
    return ContextualCorrectionCandidate{change->original, change->replacement,
                                         change->startCharacterOffset, change->characterCount};
}

// An empty string counts as Japanese, because all_of is true over no elements.
bool ContextualCorrectionCandidate::isJapaneseOnly(const QString& text) {
    const QList<uint> scalars = text.toUcs4();
    return std::all_of(scalars.begin(), scalars.end(), [](uint scalar) {
        return JapaneseSurfaceNormalizer::isJapaneseScalar(scalar);
    });
}

bool ContextualCorrectionCandidate::isProtectedByVocabularyOrDictionary(
    const QString& original, const QString& replacement, const QStringList& vocabulary,
    const QList<DictionaryEntry>& dictionary) {
    QStringList terms;
    for (const DictionaryEntry& entry : dictionary) {
        terms.append(entry.phrase);
        terms.append(entry.replacement);
    }
    terms.append(vocabulary);
    // The match is a substring test within the term: with 日本橋 listed, changing 橋 is blocked. Empty
    // terms are skipped.
    return std::any_of(terms.begin(), terms.end(), [&](const QString& term) {
        return !term.isEmpty() && (term.contains(original) || term.contains(replacement));
    });
}

bool ContextualCorrectionCandidate::containsNamedEntity(const QString& text,
                                                        int startCharacterOffset,
                                                        int characterCount,
                                                        const NaturalLanguage& naturalLanguage) {
    const int end = startCharacterOffset + characterCount;
    // A span outside the text is reported as a name, which makes the caller drop the candidate.
    if (startCharacterOffset < 0 || end > text::characterCount(text)) {
        return true;
    }
    const qsizetype spanStart = text::utf16Offset(text, startCharacterOffset);
    const qsizetype spanEnd = text::utf16Offset(text, end);
    const QList<NameTagRange> names = naturalLanguage.nameTags(text);
    // Half-open overlap: for a span 2 to 4, a name at 3 to 6 blocks it, but one starting at 4 only
    // touches it.
    return std::any_of(names.begin(), names.end(), [&](const NameTagRange& name) {
        return name.start < spanEnd && name.end() > spanStart;
    });
}

} // namespace pemroy
