#pragma once

#include "core/processing/cleanup/phonetic_similarity_evidence.h"
#include "platform/interface/natural_language.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Tells the output guard whether a rewrite that changed one stretch of kanji still reads the
// same: "きょうは" -> "今日は" does, "今日は" -> "明日は" does not.
class PhoneticSimilaritySignal {
public:
    PhoneticSimilaritySignal() = delete;

    // Transcriptions already made, so that a caller comparing one text several times (the
    // guard compares its output twice) reads each text only once.
    class ReadingCache {
    private:
        friend class PhoneticSimilaritySignal;
        QHash<QString, std::optional<QString>> readings_;
    };

    // None when the texts' letters and numbers are equal, differ in more than one place, or
    // differ without kanji in the changed stretch. The readings come from `naturalLanguage`,
    // for the changed stretch and up to kReadingContext letters and numbers on either side (cut
    // where the original text had a space or punctuation, when there is one near): the rest of
    // the two texts is the same, and reading all of a long text costs far more than the answer
    // is worth.
    static constexpr qsizetype kReadingContext = 32;
    static constexpr qsizetype kBreakSearch = 64;
    static std::optional<PhoneticSimilarityEvidence>
    evaluate(const QString& original, const QString& processed,
             const NaturalLanguage& naturalLanguage, ReadingCache* cache = nullptr);

private:
    static std::optional<QString> latinTranscription(const QString& text,
                                                     const NaturalLanguage& naturalLanguage);
};

} // namespace pemroy
