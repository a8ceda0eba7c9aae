#pragma once

#include "core/processing/cleanup/long_transcript_chunk_plan.h"
#include "core/stt/transcription_segment.h"

namespace pemroy {

// Cuts a transcript that is too long for one model call into chunks of at most a character
// budget, preferring the recogniser's own result boundaries, then line breaks, then sentence
// ends, and packing consecutive pieces greedily.
class LongTranscriptChunkPlanner {
public:
    LongTranscriptChunkPlanner() = delete;

    // Not chunkable for a budget below 1.
    static LongTranscriptChunkPlan plan(const QList<TranscriptionSegment>& segments,
                                        int maximumTextCharacters);

private:
    // One segment's text in pieces of at most the budget; ranges start at baseOffset.
    static QList<TranscriptChunk> split(const QString& text, int baseOffset,
                                        int maximumTextCharacters);
};

} // namespace pemroy
