#pragma once

#include "core/processing/cleanup/guard_outcome.h"
#include "core/processing/cleanup/guard_reason.h"
#include "core/processing/cleanup/phonetic_similarity_evidence.h"

#include <optional>

namespace pemroy {

// Whether a language-model output may replace the recognised text, and why not.
struct GuardDecision {
    GuardOutcome outcome = GuardOutcome::rejected;
    // The rule the output broke; absent when accepted.
    std::optional<GuardReason> reason{};
    // The reading comparison that rejected the output, or that the final reading test
    // recorded for an accepted Japanese output.
    std::optional<PhoneticSimilarityEvidence> phoneticEvidence{};

    bool operator==(const GuardDecision& other) const = default;
};

} // namespace pemroy
