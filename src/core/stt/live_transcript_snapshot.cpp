/*
 * Compares two snapshots member by member, the texts through canonicallyEqualTexts() instead of
 * QString's own ==, the segments with their operator==.
 */
#include "core/stt/live_transcript_snapshot.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool LiveTranscriptSnapshot::operator==(const LiveTranscriptSnapshot& other) const {
    return canonicallyEqualTexts(finalized, other.finalized) &&
           canonicallyEqualTexts(volatileText, other.volatileText) &&
           finalizedSegments == other.finalizedSegments && volatileSegment == other.volatileSegment;
}

} // namespace pemroy
