#pragma once

#include "core/processing/cleanup/guard_outcome.h"
#include "core/processing/cleanup/guard_reason.h"
#include "core/processing/cleanup/processed_transcript_chunk.h"

#include <QList>
#include <QString>

#include <optional>

namespace pemroy {

// The chunks of a long transcript joined again, with one guard verdict for the whole.
struct LongTranscriptAggregation {
    // The chunks' outputs joined with nothing between them.
    QString text{};
    bool containsModelOutput = false;
    // Rejected (with the first rejected chunk's reason) when any chunk was rejected; accepted
    // when every chunk was judged and accepted; absent otherwise.
    std::optional<GuardOutcome> guardOutcome{};
    std::optional<GuardReason> guardReason{};

    bool operator==(const LongTranscriptAggregation&) const = default;

    static LongTranscriptAggregation aggregate(const QList<ProcessedTranscriptChunk>& chunks);
};

} // namespace pemroy
