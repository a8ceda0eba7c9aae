#pragma once

#include <QString>
#include <QStringList>

namespace pemroy::text {

// Lengths and offsets in this system count user-perceived characters (extended grapheme
// clusters); strings that are canonically equivalent are equal.

// Number of user-perceived characters.
int characterCount(const QString& text);
// The text split into user-perceived characters.
QStringList characters(const QString& text);
// The first n user-perceived characters (all of them when n exceeds the count).
QString leftCharacters(const QString& text, int n);
// The characters from position `from`, at most `count` of them (-1: to the end).
QString midCharacters(const QString& text, int from, int count = -1);
// UTF-16 offset of the given character position (the text's length past the end).
qsizetype utf16Offset(const QString& text, int characterPosition);

// The canonical composition (NFC); comparisons and hashing go through it.
QString canonical(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);

// Unicode general categories, for scalar-by-scalar checks.
bool isControl(char32_t scalar);          // Cc
bool isFormat(char32_t scalar);           // Cf
bool isSpaceSeparator(char32_t scalar);   // Zs
bool isSeparator(char32_t scalar);        // Z* (Zs, Zl, Zp)
bool hasWhiteSpaceProperty(char32_t scalar);

// Trims leading and trailing characters of the white-space-and-line-break set: general
// category Z*, U+0009 to U+000D and U+0085.
QString trimmedWhitespaceAndNewlines(const QString& text);
// Trims horizontal whitespace only (Zs and the tab); line breaks stay.
QString trimmedHorizontalWhitespace(const QString& text);

} // namespace pemroy::text
