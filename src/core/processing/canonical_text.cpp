/*
 * Compares texts by their canonical form, so that different encodings of the same characters count
 * as equal. The substring search works on UTF-16 units and then accepts a hit only if both its
 * ends fall on character boundaries.
 */
#include "core/processing/canonical_text.h"

#include "core/text/text_measure.h"

#include <QHash>
#include <QTextBoundaryFinder>

namespace pemroy {

bool containsCharacters(const QString& text, const QString& part) {
    const QString haystack = text::canonical(text);
    const QString needle = text::canonical(part);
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

bool canonicallyEqualLists(const QStringList& a, const QStringList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!text::canonicallyEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool canonicallyEqualOptionals(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Presence is the same on both sides here, so testing one is enough before both are read.
    return !a.has_value() || text::canonicallyEqual(*a, *b);
}

size_t canonicalHash(const QString& text, size_t seed) {
    return qHash(text::canonical(text), seed);
}

} // namespace pemroy
