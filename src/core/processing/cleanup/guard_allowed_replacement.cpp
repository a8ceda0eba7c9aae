/*
 * Compares two allowances, with texts in canonical form but source and position exactly, so an
 * allowance without a position differs from one that has it.
 */
#include "core/processing/cleanup/guard_allowed_replacement.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool GuardAllowedReplacement::operator==(const GuardAllowedReplacement& other) const {
    return canonicallyEqualTexts(original, other.original) &&
           canonicallyEqualTexts(replacement, other.replacement) && source == other.source &&
           startCharacterOffset == other.startCharacterOffset &&
           characterCount == other.characterCount;
}

} // namespace pemroy
