/*
 * Compares segments, texts and alternatives canonically; the spans' own == extends that to the
 * text inside each span.
 */
#include "core/stt/transcription_segment.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool TranscriptionSegment::operator==(const TranscriptionSegment& other) const {
    return canonicallyEqualTexts(text, other.text) && resultTimeRange == other.resultTimeRange &&
           canonicallyEqualTexts(alternatives, other.alternatives) && spans == other.spans;
}

} // namespace pemroy
