/*
 * Examples are equal only when both texts match under canonicallyEqualTexts, which replaces
 * QString's own comparison here.
 */
#include "core/processing/cleanup/personal_few_shot_example.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool PersonalFewShotExample::operator==(const PersonalFewShotExample& other) const {
    return canonicallyEqualTexts(input, other.input) &&
           canonicallyEqualTexts(expected, other.expected);
}

} // namespace pemroy
