#pragma once

#include "core/processing/cleanup/dictionary_entry.h"
#include "platform/interface/natural_language.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// One local replacement of Japanese characters between a recognised text and a corrected one:
// the only kind of change the contextual rescue may accept.
struct ContextualCorrectionCandidate {
    // The changed span of the recognised text.
    QString original{};
    // The span that replaces it.
    QString replacement{};
    // Characters before the span.
    int startCharacterOffset = 0;
    // Characters of `original`.
    int characterCount = 0;

    bool operator==(const ContextualCorrectionCandidate&) const = default;

    // The single replacement that turns `original` into `processed`, when it is small (at most
    // 8 characters replaced by at most 12), written in kana and ideographs only, not part of a
    // vocabulary term or dictionary entry and not touching a name that `naturalLanguage` tags.
    static std::optional<ContextualCorrectionCandidate>
    singleLocalReplacement(const QString& original, const QString& processed,
                           const QStringList& vocabulary, const QList<DictionaryEntry>& dictionary,
                           const NaturalLanguage& naturalLanguage);

private:
    // Every scalar is kana, a katakana extension or a CJK ideograph (no 々, no punctuation).
    static bool isJapaneseOnly(const QString& text);
    static bool isProtectedByVocabularyOrDictionary(const QString& original,
                                                    const QString& replacement,
                                                    const QStringList& vocabulary,
                                                    const QList<DictionaryEntry>& dictionary);
    // Whether a personal, place or organisation name overlaps the characters; a span past the
    // end counts as touching one.
    static bool containsNamedEntity(const QString& text, int startCharacterOffset,
                                    int characterCount, const NaturalLanguage& naturalLanguage);
};

} // namespace pemroy
