/*
 * Compares two allowed replacements: the two texts by canonical equality, the source, start offset
 * and character count by plain equality, and all five must match.
 */
#include "core/models/guard_allowed_replacement.h"

#include "core/models/canonical_equality.h"

namespace pemroy {

bool GuardAllowedReplacement::operator==(const GuardAllowedReplacement& other) const {
    return canonicallyEqualTexts(original, other.original) &&
           canonicallyEqualTexts(replacement, other.replacement) && source == other.source &&
           startCharacterOffset == other.startCharacterOffset &&
           characterCount == other.characterCount;
}

} // namespace pemroy
