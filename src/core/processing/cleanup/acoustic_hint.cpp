/*
 * Compares two hints field by field, with the texts under canonical equality; confidences must
 * match exactly, and an absent one differs from any present one.
 */
#include "core/processing/cleanup/acoustic_hint.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool AcousticHint::operator==(const AcousticHint& other) const {
    return canonicallyEqualTexts(original, other.original) &&
           canonicallyEqualTexts(candidates, other.candidates) && confidence == other.confidence &&
           startCharacterOffset == other.startCharacterOffset &&
           characterCount == other.characterCount;
}

} // namespace pemroy
