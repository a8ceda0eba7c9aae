/*
 * Compares texts by canonical equivalence, so "é" as one code point equals "e" followed by a
 * combining accent.
 */
#include "core/models/canonical_equality.h"

#include "core/text/text_measure.h"

#include <QHashFunctions>

#include <algorithm>

namespace pemroy {

bool canonicallyEqualTexts(const QString& a, const QString& b) {
    return text::canonicallyEqual(a, b);
}

// An absent text equals only another absent one, not an empty text.
bool canonicallyEqualTexts(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || text::canonicallyEqual(*a, *b);
}

bool canonicallyEqualTexts(const QStringList& a, const QStringList& b) {
    // Passing both end iterators makes lists of different lengths unequal.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const QString& x, const QString& y) { return text::canonicallyEqual(x, y); });
}

size_t canonicalHash(const QString& text, size_t seed) {
    // Hashing the canonical form gives equivalent texts the same hash for the same seed.
    return qHash(text::canonical(text), seed);
}

} // namespace pemroy
