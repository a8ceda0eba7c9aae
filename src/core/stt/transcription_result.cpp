/*
 * Compares results and derives the confidence and the joined text from a list of segments. Both
 * helpers are static and depend only on the list they are given.
 */
#include "core/stt/transcription_result.h"

#include "core/text/canonical_text.h"

#include <algorithm>

namespace pemroy {

bool TranscriptionResult::operator==(const TranscriptionResult& other) const {
    return canonicallyEqualTexts(text, other.text) &&
           canonicallyEqualTexts(language, other.language) && durationMs == other.durationMs &&
           canonicallyEqualTexts(provider, other.provider) && confidence == other.confidence &&
           segments == other.segments;
}

std::optional<double>
TranscriptionResult::weightedConfidence(const QList<TranscriptionSegment>& segments) {
    double weightedSum = 0;
    double totalWeight = 0;
    for (const TranscriptionSegment& segment : segments) {
        for (const TranscriptionSpan& span : segment.spans) {
            if (!span.confidence) {
                continue;
            }
            // Empty spans still count, so a confident zero-width marker is not lost.
            const double weight = std::max(span.characterCount, 1);
            weightedSum += *span.confidence * weight;
            totalWeight += weight;
        }
    }
    // Each counted span weighs at least 1, so a zero total means that no span had a confidence,
    // and the division below is never by zero.
    if (totalWeight == 0) {
        return std::nullopt;
    }
    // Spans of 0.9 over 4 characters and 0.5 over 0 characters give (3.6 + 0.5) / 5 = 0.82.
    return weightedSum / totalWeight;
}

QString TranscriptionResult::joinedText(const QList<TranscriptionSegment>& segments) {
    QString joined;
    for (const TranscriptionSegment& segment : segments) {
        joined += segment.text;
    }
    return joined;
}

} // namespace pemroy
