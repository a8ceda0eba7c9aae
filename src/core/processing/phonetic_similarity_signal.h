#pragma once

#include "core/processing/phonetic_similarity_evidence.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Tells the output guard whether a rewrite that changed one stretch of kanji still reads the
// same: "きょうは" -> "今日は" does, "今日は" -> "明日は" does not.
class PhoneticSimilaritySignal {
public:
    PhoneticSimilaritySignal() = delete;

    // None when the texts' letters and numbers are equal, differ in more than one place, or
    // differ without kanji in the changed stretch.
    static std::optional<PhoneticSimilarityEvidence> evaluate(const QString& original,
                                                              const QString& processed);

private:
    static QStringList phoneticContent(const QString& text);
    static bool singleContiguousChange(const QStringList& original, const QStringList& processed,
                                       QStringList* originalSpan, QStringList* processedSpan);
    static std::optional<QString> latinTranscription(const QString& text);
};

} // namespace pemroy
