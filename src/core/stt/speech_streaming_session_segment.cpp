/*
 * Turns one recogniser result into a segment, with one span for each run of its text and plain
 * strings for the alternatives.
 */
#include "core/stt/speech_streaming_session.h"

#include "core/text/text_measure.h"

#include <cmath>

namespace pemroy {
namespace {

// A missing range and one with an infinite or NaN start or duration both become "no range", so
// later code meets only finite times.
std::optional<TranscriptionTimeRange> finiteRange(const std::optional<SpeechTimeRange>& range) {
    if (!range || !std::isfinite(range->startSeconds) || !std::isfinite(range->durationSeconds)) {
        return std::nullopt;
    }
    return TranscriptionTimeRange{.startSeconds = range->startSeconds,
                                  .durationSeconds = range->durationSeconds};
}

} // namespace

TranscriptionSegment SpeechStreamingSession::makeSegment(
    const SpeechAttributedText& text, const QList<SpeechAttributedText>& alternatives,
    const std::optional<SpeechTimeRange>& resultTimeRange, bool includeTranscriptionConfidence,
    bool includeAudioTimeRange) {
    TranscriptionSegment segment;
    // Each span starts where the previous one ended, counted in characters as
    // text::characterCount() gives them: runs "Hi " and "there" get offsets 0 and 3. An empty run
    // adds a span but does not move the offset.
    int offset = 0;
    for (const SpeechAttributedText::Run& run : text.runs) {
        TranscriptionSpan span;
        span.text = run.text;
        span.characterCount = text::characterCount(run.text);
        span.startCharacterOffset = offset;
        if (includeTranscriptionConfidence) {
            span.confidence = run.confidence;
        }
        if (includeAudioTimeRange) {
            span.audioTimeRange = finiteRange(run.timeRange);
        }
        offset += span.characterCount;
        segment.spans.append(span);
    }
    segment.text = text.plainText();
    segment.resultTimeRange = finiteRange(resultTimeRange);
    for (const SpeechAttributedText& alternative : alternatives) {
        segment.alternatives.append(alternative.plainText());
    }
    return segment;
}

} // namespace pemroy
