/*
 * Compares two application contexts by identifier and name, both under canonical equality.
 */
#include "core/processing/cleanup/app_context.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool AppContext::operator==(const AppContext& other) const {
    return canonicallyEqualTexts(bundleIdentifier, other.bundleIdentifier) &&
           canonicallyEqualTexts(appName, other.appName);
}

} // namespace pemroy
