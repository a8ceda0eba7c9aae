/*
 * Decides whether two processing contexts are equal. The vocabulary and the previous context are
 * compared through canonicallyEqualTexts, the other fields by their own types' ==. The operator is
 * written by hand, so a new field counts only once it is added here.
 */
#include "core/processing/cleanup/processing_context.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool ProcessingContext::operator==(const ProcessingContext& other) const {
    return frontmostApp == other.frontmostApp && selectedProfile == other.selectedProfile &&
           userDictionary == other.userDictionary &&
           canonicallyEqualTexts(vocabulary, other.vocabulary) && locale == other.locale &&
           canonicallyEqualTexts(previousContext, other.previousContext) &&
           acousticHints == other.acousticHints &&
           allowedGuardReplacements == other.allowedGuardReplacements &&
           personalFewShotExamples == other.personalFewShotExamples &&
           dictionaryAppliedDeterministically == other.dictionaryAppliedDeterministically;
}

} // namespace pemroy
