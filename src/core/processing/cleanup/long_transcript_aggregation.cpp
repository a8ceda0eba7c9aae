/*
 * Folds the chunks in list order into one text and one guard verdict, where a rejection outranks a
 * missing verdict.
 */
#include "core/processing/cleanup/long_transcript_aggregation.h"

namespace pemroy {

LongTranscriptAggregation
LongTranscriptAggregation::aggregate(const QList<ProcessedTranscriptChunk>& chunks) {
    LongTranscriptAggregation aggregation;
    bool everyChunkJudged = true;
    for (const ProcessedTranscriptChunk& chunk : chunks) {
        aggregation.text += chunk.output;
        aggregation.containsModelOutput = aggregation.containsModelOutput || chunk.usedModelOutput;
        if (!chunk.guardDecision) {
            everyChunkJudged = false;
        } else if (chunk.guardDecision->outcome == GuardOutcome::rejected &&
                   aggregation.guardOutcome != GuardOutcome::rejected) {
            // Only the first rejection gets here, so a later one cannot replace its reason.
            aggregation.guardOutcome = GuardOutcome::rejected;
            aggregation.guardReason = chunk.guardDecision->reason;
        }
    }
    // An empty list also ends up accepted, with empty text, since no chunk cleared the flag.
    if (aggregation.guardOutcome != GuardOutcome::rejected && everyChunkJudged) {
        aggregation.guardOutcome = GuardOutcome::accepted;
    }
    return aggregation;
}

} // namespace pemroy
