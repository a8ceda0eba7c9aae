#pragma once

#include "core/processing/cleanup/guard_decision.h"

#include <QString>

#include <optional>

namespace pemroy {

// One chunk of a long transcript after its clean-up attempt.
struct ProcessedTranscriptChunk {
    // The chunk's recognised text.
    QString original{};
    // What replaces it in the joined text.
    QString output{};
    // `output` is model output that the guard accepted.
    bool usedModelOutput = false;
    // Absent when no model output was judged.
    std::optional<GuardDecision> guardDecision{};

    bool operator==(const ProcessedTranscriptChunk&) const = default;
};

} // namespace pemroy
