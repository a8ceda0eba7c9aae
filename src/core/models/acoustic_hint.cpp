/*
 * Compares hints with canonical equivalence for the original and candidate texts, but exactly for
 * the confidence and the character position and count.
 */
#include "core/models/acoustic_hint.h"

#include "core/models/canonical_equality.h"

namespace pemroy {

bool AcousticHint::operator==(const AcousticHint& other) const {
    return canonicallyEqualTexts(original, other.original) &&
           canonicallyEqualTexts(candidates, other.candidates) && confidence == other.confidence &&
           startCharacterOffset == other.startCharacterOffset &&
           characterCount == other.characterCount;
}

} // namespace pemroy
