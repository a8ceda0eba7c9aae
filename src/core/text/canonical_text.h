#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Text under canonical equivalence, for value types and vocabulary: a value built from
// decomposed input equals the same value built from composed input.

bool canonicallyEqualTexts(const QString& a, const QString& b);
// Both absent, or both present and equal; an absent string differs from an empty one.
bool canonicallyEqualTexts(const std::optional<QString>& a, const std::optional<QString>& b);
// Element by element, in order.
bool canonicallyEqualTexts(const QStringList& a, const QStringList& b);

// A hash that agrees with canonicallyEqualTexts.
size_t canonicalHash(const QString& text, size_t seed = 0);

// True when `part` occurs in `text` as a run of whole characters: "GitHub" contains "Git",
// but "q\u0301" (q with an accent) does not contain "q".
bool containsCharacters(const QString& text, const QString& part);

} // namespace pemroy
