#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace pemroy::text {

// Lengths and offsets in this system count user-perceived characters (extended grapheme
// clusters); strings that are canonically equivalent are equal.

// Number of user-perceived characters.
int characterCount(const QString& text);
// The text split into user-perceived characters.
QStringList characters(const QString& text);
// The first and the last user-perceived character (both empty for the empty text), for checks
// of a text's ends that need not split all of it.
struct EndCharacters {
    QString first;
    QString last;
};
EndCharacters endCharacters(const QString& text);
// The first n user-perceived characters (all of them when n exceeds the count).
QString leftCharacters(const QString& text, int n);
// The characters from position `from`, at most `count` of them (-1: to the end).
QString midCharacters(const QString& text, int from, int count = -1);
// UTF-16 offset of the given character position (the text's length past the end).
qsizetype utf16Offset(const QString& text, int characterPosition);
// UTF-16 offsets of every character boundary: 0, the end of each character, the text's length
// (just 0 for the empty text). Character i spans [result[i], result[i + 1]).
QList<qsizetype> characterBoundaries(const QString& text);
// The character position that starts at a UTF-16 offset (the count at the text's end); none
// when the offset falls inside a character or outside the text.
std::optional<int> characterPosition(const QString& text, qsizetype utf16Offset);

// The canonical composition (NFC); comparisons and hashing go through it.
QString canonical(const QString& text);
bool canonicallyEqual(const QString& a, const QString& b);

// The text folded insensitive to diacritics and character width, no locale: accents and other
// non-spacing marks go, full-width letters and digits become ASCII ("Ｔōkyō" -> "Tokyo").
QString foldedDiacriticsAndWidth(const QString& text);

// A character counts as a letter when its first scalar is alphabetic, as a number when its
// first scalar has a numeric type (digits, "½", "Ⅻ", "五").
bool isLetterCharacter(QStringView character);
bool isNumberCharacter(QStringView character);
// The first scalar of a text (U+FFFD for a lone surrogate), or none for the empty text.
std::optional<char32_t> firstScalar(QStringView text);

// Calls visit(char32_t) with each scalar of the text in order (U+FFFD for a lone surrogate)
// until it returns false.
template <typename Visit> void forEachScalar(QStringView text, Visit visit) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (text[i].isSurrogate()) {
            scalar = 0xFFFD;
        }
        if (!visit(scalar)) {
            return;
        }
    }
}

// Whether test(char32_t) holds for some scalar of the text.
template <typename Test> bool anyScalar(QStringView text, Test test) {
    bool found = false;
    forEachScalar(text, [&](char32_t scalar) {
        found = test(scalar);
        return !found;
    });
    return found;
}

// Unicode general categories, for scalar-by-scalar checks.
bool isControl(char32_t scalar);        // Cc
bool isFormat(char32_t scalar);         // Cf
bool isSpaceSeparator(char32_t scalar); // Zs
bool isSeparator(char32_t scalar);      // Z* (Zs, Zl, Zp)
bool hasWhiteSpaceProperty(char32_t scalar);
// The trimming set below: general category Z*, U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);
// A character all of whose scalars are in the trimming set.
bool isWhitespaceCharacter(QStringView character);

// Trims leading and trailing characters of the white-space-and-line-break set: general
// category Z*, U+0009 to U+000D and U+0085.
QString trimmedWhitespaceAndNewlines(const QString& text);
// Where that trimmed text lies: the UTF-16 range [first, second).
std::pair<qsizetype, qsizetype> trimmedWhitespaceAndNewlinesRange(const QString& text);
// Trims horizontal whitespace only (Zs and the tab); line breaks stay.
QString trimmedHorizontalWhitespace(const QString& text);

} // namespace pemroy::text
