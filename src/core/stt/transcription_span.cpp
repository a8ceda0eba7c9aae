/*
 * Compares spans, the text canonically but offsets, confidence and time range exactly, so a
 * shifted span with equal text differs.
 */
#include "core/stt/transcription_span.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool TranscriptionSpan::operator==(const TranscriptionSpan& other) const {
    return canonicallyEqualTexts(text, other.text) &&
           startCharacterOffset == other.startCharacterOffset &&
           characterCount == other.characterCount && confidence == other.confidence &&
           audioTimeRange == other.audioTimeRange;
}

} // namespace pemroy
