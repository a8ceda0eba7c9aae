#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Equality of text fields in value types: canonically equivalent texts are equal, so a value
// built from decomposed input equals the same value built from composed input.
bool canonicallyEqualTexts(const QString& a, const QString& b);
bool canonicallyEqualTexts(const std::optional<QString>& a, const std::optional<QString>& b);
// Element by element, in order.
bool canonicallyEqualTexts(const QStringList& a, const QStringList& b);

// A hash that agrees with canonicallyEqualTexts.
size_t canonicalHash(const QString& text, size_t seed = 0);

} // namespace pemroy
