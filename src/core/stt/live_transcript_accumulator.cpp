/*
 * Folds recognition results into a running transcript: after provisional "Hel", final "Hello " and
 * provisional "wor", finalized is "Hello " and volatileText is "wor".
 */
#include "core/stt/live_transcript_accumulator.h"

namespace pemroy {

LiveTranscriptSnapshot LiveTranscriptAccumulator::consume(const TranscriptionSegment& segment,
                                                          bool isFinal) {
    if (isFinal) {
        finalized += segment.text;
        // The final result takes the place of the provisional one; keeping both would show the
        // same speech twice.
        volatileText.clear();
        finalizedSegments.append(segment);
        volatileSegment.reset();
    } else {
        volatileText = segment.text;
        volatileSegment = segment;
    }
    return LiveTranscriptSnapshot{.finalized = finalized,
                                  .volatileText = volatileText,
                                  .finalizedSegments = finalizedSegments,
                                  .volatileSegment = volatileSegment};
}

} // namespace pemroy
