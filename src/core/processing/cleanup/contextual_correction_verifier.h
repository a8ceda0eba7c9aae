#pragma once

#include "core/processing/cleanup/contextual_correction_verdict.h"

#include <QString>

#include <optional>

namespace pemroy {

// The second model call that judges one local correction of a Japanese non-word: its fixed
// instructions, its prompt and the reading of its one-word answer.
class ContextualCorrectionVerifier {
public:
    ContextualCorrectionVerifier() = delete;

    static QString instructions();
    // The texts go into tagged blocks as data (see PromptBuilder::escapedData).
    static QString prompt(const QString& original, const QString& candidate,
                          const QString& changedOriginal, const QString& changedCandidate);
    // "ACCEPT" or "REJECT" (any case, surrounding whitespace allowed) on the first non-empty
    // line; anything else is no verdict.
    static std::optional<ContextualCorrectionVerdict> parseVerdict(const QString& response);
};

} // namespace pemroy
