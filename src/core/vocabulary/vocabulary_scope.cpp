#include "core/vocabulary/vocabulary_scope.h"

#include "core/text/canonical_text.h"

#include <QHashFunctions>

namespace pemroy {

bool VocabularyScope::operator==(const VocabularyScope& other) const {
    return canonicallyEqualTexts(bundleIdentifier_, other.bundleIdentifier_);
}

size_t qHash(const VocabularyScope& scope, size_t seed) {
    // The global scope hashes apart from an application whose identifier is empty.
    return scope.isGlobal() ? ::qHash(0, seed) : canonicalHash(scope.id(), ::qHash(1, seed));
}

} // namespace pemroy
