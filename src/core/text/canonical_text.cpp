/*
 * Compares, hashes and searches text by its canonical form, so composed and decomposed spellings
 * behave alike. Hashing the canonical form gives equal texts equal hashes for the same seed.
 */
#include "core/text/canonical_text.h"

#include "core/text/text_measure.h"

#include <QHashFunctions>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace pemroy {

bool canonicallyEqualTexts(const QString& a, const QString& b) {
    return text::canonicallyEqual(a, b);
}

bool canonicallyEqualTexts(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a.has_value() || text::canonicallyEqual(*a, *b);
}

bool canonicallyEqualTexts(const QStringList& a, const QStringList& b) {
    // Given both end iterators, std::equal also returns false for lists of different lengths.
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const QString& x, const QString& y) { return text::canonicallyEqual(x, y); });
}

size_t canonicalHash(const QString& text, size_t seed) {
    return qHash(text::canonical(text), seed);
}

bool containsCharacters(const QString& text, const QString& part) {
    const QString haystack = text::canonical(text);
    const QString needle = text::canonical(part);
    // An empty part counts as contained in every text, even an empty one.
    if (needle.isEmpty()) {
        return true;
    }
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, haystack);
    const auto atBoundary = [&boundaries](qsizetype position) {
        boundaries.setPosition(position);
        return boundaries.isAtBoundary();
    };
    for (qsizetype from = haystack.indexOf(needle); from >= 0;
         from = haystack.indexOf(needle, from + 1)) {
        if (atBoundary(from) && atBoundary(from + needle.size())) {
            return true;
        }
    }
    return false;
}

} // namespace pemroy
