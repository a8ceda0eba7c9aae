#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Comparisons of vocabulary text under canonical equivalence, at the level of
// user-perceived characters.

// True when `part` occurs in `text` as a run of whole characters: "GitHub" contains "Git",
// but "q\u0301" (q with an accent) does not contain "q".
bool containsCharacters(const QString& text, const QString& part);

// Element by element, in order.
bool canonicallyEqualLists(const QStringList& a, const QStringList& b);

// Both absent, or both present and equal; an absent string differs from an empty one.
bool canonicallyEqualOptionals(const std::optional<QString>& a, const std::optional<QString>& b);

// A hash that agrees with canonical equality.
size_t canonicalHash(const QString& text, size_t seed = 0);

} // namespace pemroy
