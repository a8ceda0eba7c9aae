#pragma once

#include "core/processing/cleanup/acoustic_hint.h"
#include "core/processing/cleanup/guard_allowed_replacement.h"

#include <QList>

namespace pemroy {

// Low-confidence stretches of a transcript with the wordings the recogniser also heard there:
// hints for the prompt, and the matching replacements the output guard tolerates at exactly
// that position.
struct AcousticHintAlignment {
    // One per aligned stretch, in segment order.
    QList<AcousticHint> hints{};
    // One per candidate of each hint, in the same order.
    QList<GuardAllowedReplacement> allowedReplacements{};

    bool operator==(const AcousticHintAlignment&) const = default;
};

} // namespace pemroy
