#pragma once

#include "core/processing/correction/phonetic_term.h"
#include "core/stt/transcription_result.h"
#include "platform/interface/natural_language.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Fixes vocabulary words that the recogniser wrote another way: a katakana or Latin word whose
// reading is close to the reading of exactly one vocabulary term becomes that term
// ("リアクト" -> "React"). Words whose reading is too short to tell apart ("reach", "shift"),
// ordinary words that only read like a term ("redact", "reacts"; see canBeMisheardAs) and words
// inside links, e-mail addresses and file paths are never changed.
class PhoneticTermCorrector {
public:
    PhoneticTermCorrector() = delete;

    // Readings needed to tell words apart: a key must be longer than this.
    static constexpr int kMinimumKeyLength = 5;
    static constexpr double kSimilarityThreshold = 0.8;

    // The vocabulary terms that have a reading key long enough, in vocabulary order; the
    // readings come from `naturalLanguage`, as do those of the words in apply().
    static QList<PhoneticTerm> makeTerms(const QStringList& vocabulary,
                                         const NaturalLanguage& naturalLanguage);

    // The text with every matching word replaced by its term. With verboseMatchDiagnostics,
    // each examined word's closest term is logged at debug level.
    static QString apply(const QList<PhoneticTerm>& terms, const QString& text,
                         const NaturalLanguage& naturalLanguage,
                         bool verboseMatchDiagnostics = false);
    // The same over a recognition result, segment by segment when the segments add up to its
    // text; a changed segment loses its alternatives and spans, which no longer fit.
    static TranscriptionResult apply(const QList<PhoneticTerm>& terms,
                                     const TranscriptionResult& result,
                                     const NaturalLanguage& naturalLanguage,
                                     bool verboseMatchDiagnostics = false);

    // A reading's key: diacritics, width and case folded, sounds that the recogniser confuses
    // merged (sh/s, ch/t, ts/t, j/z, v/b, l/r, f/h, q/k), only ASCII letters and digits kept,
    // and runs of one character collapsed.
    static QString normalizeReading(const QString& reading);

private:
    // The consonants of a reading key in order, runs collapsed, with the letters that spell
    // another letter's sound written as that letter: "c" as "s" before e, i and y and as "k"
    // elsewhere, "x" as "ks". Vowels, "y" among them, are left out.
    static QString consonantsOf(QStringView key);
    static std::optional<QString> latinReading(const QString& text,
                                               const NaturalLanguage& naturalLanguage);
    static bool canBeMisheardAs(const QString& token, const QString& tokenKey,
                                const PhoneticTerm& term);
    static double similarity(QStringView tokenKey, QStringView termKey);
    static std::optional<PhoneticTerm> bestUnambiguousMatch(const QString& token,
                                                            const QString& tokenKey,
                                                            const QList<PhoneticTerm>& terms);
    static void logMatchDiagnostics(const QString& token, const QString& tokenKey,
                                    const QList<PhoneticTerm>& terms);
};

} // namespace pemroy
