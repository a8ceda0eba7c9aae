#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/dictionary_entry.h"
#include "core/processing/cleanup/guard_allowed_replacement.h"
#include "core/processing/cleanup/guard_decision.h"
#include "platform/interface/natural_language.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pemroy {

// Decides whether a language-model output may replace the recognised text. The model may fix
// punctuation and obvious recognition errors; an output that adds, drops or rewrites content
// beyond a small, bounded amount of editing is rejected with the first rule it broke. Pure and
// total: no state, no log lines, no errors.
class CleanOutputGuard {
public:
    CleanOutputGuard() = delete;

    // `original` is the recognised text (or chunk), `processed` the model's answer without
    // wrapping quotes. The dictionary's phrase -> replacement pairs and `allowedReplacements`
    // are changes the output may make for free; positioned allowances count their offsets in
    // Characters of `original` as given (they are followed through the guard's own
    // normalisation and trimming). `vocabulary` is the terms the prompt showed the model.
    // `naturalLanguage` reads Japanese text for the phonetic comparison.
    static GuardDecision evaluate(const QString& original, const QString& processed,
                                  const QList<DictionaryEntry>& dictionary,
                                  const QStringList& vocabulary,
                                  const QList<GuardAllowedReplacement>& allowedReplacements,
                                  SpeechRecognitionLocale locale,
                                  const NaturalLanguage& naturalLanguage);

    // Allowances positioned in `text`, re-positioned in the surface-normalised `text`, for a
    // caller that normalises the recognised text before handing it to evaluate(). An allowance
    // whose span start was removed by the normaliser loses its position (it cannot apply).
    static QList<GuardAllowedReplacement>
    allowancesAfterNormalization(const QList<GuardAllowedReplacement>& allowances,
                                 const QString& text, SpeechRecognitionLocale locale);

private:
    static QStringList urls(const QString& text);
    static QHash<QString, int> tokenCounts(const QStringList& tokens);
    static QStringList matches(const QRegularExpression& pattern, const QString& text);
    static QString applyingAllowedReplacements(const QString& original, const QString& processed,
                                               const QList<GuardAllowedReplacement>& replacements);
    static QStringList alphanumericTokens(const QString& text);
    static bool preservesAlphanumericTokens(const QStringList& original,
                                            const QStringList& processed,
                                            const QStringList& vocabulary);
    static bool hasApplicableAllowedReplacement(const QString& original, const QString& processed,
                                                const QList<GuardAllowedReplacement>& replacements,
                                                const QList<GuardReplacementSource>& sources);
    static bool exceedsEditDistance(const QStringList& a, const QStringList& b,
                                    int maximumDistance);
};

} // namespace pemroy
