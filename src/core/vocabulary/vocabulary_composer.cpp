/*
 * Orders and cuts vocabulary for the recogniser and the language model. `compose` gives the
 * language model the full list without repeats and the recogniser a shortened one;
 * `recognizerVocabulary` builds the recogniser's list over all applications. Repeats go before the
 * cut, so they use up no places.
 */
#include "core/vocabulary/vocabulary_composer.h"

#include "core/text/canonical_string_set.h"
#include "core/text/text_measure.h"

namespace pemroy::VocabularyComposer {
namespace {

// Phrases of this many words or more are harder for the recogniser to use as hints.
constexpr int kLongPhraseWordCount = 3;

// Counts the steps from white space into text, so leading, trailing and repeated spaces add
// nothing: "  New  York " gives 2, an empty string 0.
int wordCount(const QString& term) {
    int words = 0;
    bool inWord = false;
    for (const char32_t scalar : term.toUcs4()) {
        const bool white = text::hasWhiteSpaceProperty(scalar);
        if (!white && !inWord) {
            ++words;
        }
        inWord = !white;
    }
    return words;
}

} // namespace

QStringList deduplicate(const QStringList& terms) {
    QStringList result;
    CanonicalStringSet seen;
    for (const QString& term : terms) {
        if (!term.isEmpty() && seen.insert(term)) {
            result.append(term);
        }
    }
    return result;
}

QStringList prioritizeForSTT(const QStringList& terms, qsizetype maxCount) {
    if (maxCount < 1) {
        return {};
    }
    QStringList shortTerms;
    QStringList longTerms;
    for (const QString& term : terms) {
        (wordCount(term) < kLongPhraseWordCount ? shortTerms : longTerms).append(term);
    }
    QStringList result = shortTerms + longTerms;
    if (result.size() > maxCount) {
        result.resize(maxCount);
    }
    return result;
}

ComposedVocabulary compose(const QStringList& appVocabulary, const QStringList& globalVocabulary) {
    const QStringList appTerms = deduplicate(appVocabulary);
    // The application's terms lead, so on a repeat their spelling is the one kept.
    const QStringList llmVocabulary = deduplicate(appTerms + globalVocabulary);
    const CanonicalStringSet appSet(appTerms);
    QStringList globalOnly;
    for (const QString& term : llmVocabulary) {
        if (!appSet.contains(term)) {
            globalOnly.append(term);
        }
    }
    // Each group is ordered on its own, so a long application phrase still precedes a short global
    // term. With 70 application terms and 50 others, 120 are joined, and the cut below keeps the
    // 70 and the first 30 others.
    QStringList stt = prioritizeForSTT(appTerms, kMaximumSttTerms) +
                      prioritizeForSTT(globalOnly, kMaximumSttTerms);
    if (stt.size() > kMaximumSttTerms) {
        stt.resize(kMaximumSttTerms);
    }
    return ComposedVocabulary{stt, llmVocabulary};
}

QStringList recognizerVocabulary(const QStringList& globalVocabulary,
                                 const QList<AppVocabularyList>& appVocabularies) {
    QStringList terms = globalVocabulary;
    for (const AppVocabularyList& list : appVocabularies) {
        terms += list.terms;
    }
    return prioritizeForSTT(deduplicate(terms), kMaximumSttTerms);
}

} // namespace pemroy::VocabularyComposer
