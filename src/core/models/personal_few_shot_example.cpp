/*
 * Compares two examples by canonical equality of both texts, so input and expected must each
 * match.
 */
#include "core/models/personal_few_shot_example.h"

#include "core/models/canonical_equality.h"

namespace pemroy {

bool PersonalFewShotExample::operator==(const PersonalFewShotExample& other) const {
    return canonicallyEqualTexts(input, other.input) &&
           canonicallyEqualTexts(expected, other.expected);
}

} // namespace pemroy
