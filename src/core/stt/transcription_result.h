#pragma once

#include "core/stt/transcription_segment.h"

#include <QList>
#include <QString>

#include <optional>

namespace pemroy {

// The stored name of the on-device recogniser, in every result and recognition error; kept as
// first stored, so history rows and logs keep naming the same provider.
inline const QString kSpeechProviderId = QStringLiteral("apple");

// The recognised text of one recording.
struct TranscriptionResult {
    QString text{};
    // BCP-47 identifier of the locale recognised in.
    std::optional<QString> language{};
    qint64 durationMs = 0;
    // Which recogniser produced it: kSpeechProviderId for the on-device recogniser.
    QString provider{};
    // weightedConfidence(segments) when the result was assembled.
    std::optional<double> confidence{};
    QList<TranscriptionSegment> segments{};

    bool operator==(const TranscriptionResult& other) const;

    // The mean confidence of all spans that have one, each weighed by its character count
    // (at least 1); none when no span has a confidence.
    static std::optional<double> weightedConfidence(const QList<TranscriptionSegment>& segments);
    // The segments' texts one after another. Positions in segments carry over to the result's
    // text only when this equals it.
    static QString joinedText(const QList<TranscriptionSegment>& segments);
};

} // namespace pemroy
