#pragma once

#include "core/processing/cleanup/transcript_chunk.h"

#include <QList>

namespace pemroy {

// How a long transcript is cut for cleaning up: into chunks, or not at all.
struct LongTranscriptChunkPlan {
    enum class Kind { chunks, notChunkable };

    Kind kind = Kind::notChunkable;
    // In transcript order; their ranges touch without gaps. Empty unless kind is chunks.
    QList<TranscriptChunk> chunks{};

    static LongTranscriptChunkPlan chunked(QList<TranscriptChunk> chunks) {
        return {Kind::chunks, std::move(chunks)};
    }
    static LongTranscriptChunkPlan notChunkable() { return {}; }

    bool operator==(const LongTranscriptChunkPlan&) const = default;
};

} // namespace pemroy
