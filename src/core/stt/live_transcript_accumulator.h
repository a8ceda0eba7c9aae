#pragma once

#include "core/stt/live_transcript_snapshot.h"

namespace pemroy {

// The running transcript of one recognition session. Final results are joined exactly as the
// recogniser gave them (a recogniser that needs separators puts them into its results); of the
// provisional results only the latest is kept, until the next final one replaces it.
struct LiveTranscriptAccumulator {
    QString finalized{};
    QString volatileText{};
    QList<TranscriptionSegment> finalizedSegments{};
    std::optional<TranscriptionSegment> volatileSegment{};

    // Takes one result and returns the transcript after it.
    LiveTranscriptSnapshot consume(const TranscriptionSegment& segment, bool isFinal);
};

} // namespace pemroy
