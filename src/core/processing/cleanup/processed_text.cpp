/*
 * Decides whether two processing results are equal, field by field. The four text fields go
 * through canonicallyEqualTexts instead of QString's ==, which compares code units; the status,
 * outcome and reason fields use plain ==.
 */
#include "core/processing/cleanup/processed_text.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool ProcessedText::operator==(const ProcessedText& other) const {
    return canonicallyEqualTexts(original, other.original) &&
           canonicallyEqualTexts(processed, other.processed) &&
           canonicallyEqualTexts(provider, other.provider) &&
           formattingStatus == other.formattingStatus &&
           formattingSkipReason == other.formattingSkipReason &&
           guardOutcome == other.guardOutcome && guardReason == other.guardReason &&
           canonicallyEqualTexts(rejectedProcessed, other.rejectedProcessed);
}

} // namespace pemroy
