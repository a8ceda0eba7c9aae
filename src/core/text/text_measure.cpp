#include "core/text/text_measure.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>

namespace pemroy::text {
namespace {

// The UTF-16 range left after dropping leading and trailing scalars that `keep` refuses;
// works on code units, so invalid surrogates inside the text stay as they are.
template <typename Keep>
std::pair<qsizetype, qsizetype> trimmedRangeBy(const QString& text, Keep keep) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair =
            text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate();
        const char32_t scalar =
            pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : text[begin].unicode();
        if (keep(scalar)) {
            break;
        }
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair =
            text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate();
        const char32_t scalar =
            pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : text[end - 1].unicode();
        if (keep(scalar)) {
            break;
        }
        end -= pair ? 2 : 1;
    }
    return {begin, end};
}

template <typename Keep> QString trimmedBy(const QString& text, Keep keep) {
    const auto [begin, end] = trimmedRangeBy(text, keep);
    return text.mid(begin, end - begin);
}

QList<qsizetype> boundaries(const QString& text) {
    QList<qsizetype> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    result.append(0);
    while (finder.toNextBoundary() != -1) {
        result.append(finder.position());
    }
    return result;
}

} // namespace

QList<qsizetype> characterBoundaries(const QString& text) {
    if (text.isEmpty()) {
        return {0};
    }
    return boundaries(text);
}

std::optional<int> characterPosition(const QString& text, qsizetype utf16Offset) {
    if (utf16Offset < 0 || utf16Offset > text.size()) {
        return std::nullopt;
    }
    const QList<qsizetype> bounds = characterBoundaries(text);
    const auto found = std::lower_bound(bounds.cbegin(), bounds.cend(), utf16Offset);
    if (found == bounds.cend() || *found != utf16Offset) {
        return std::nullopt;
    }
    return static_cast<int>(found - bounds.cbegin());
}

QString foldedDiacriticsAndWidth(const QString& text) {
    // Character by character: ASCII needs nothing, others are decomposed on their own.
    QString folded;
    folded.reserve(text.size());
    bool changed = false;
    forEachScalar(text, [&](char32_t scalar) {
        if (scalar < 0x80) {
            folded.append(QChar(static_cast<char16_t>(scalar)));
            return true;
        }
        changed = true;
        const QString decomposed =
            QString::fromUcs4(&scalar, 1).normalized(QString::NormalizationForm_KD);
        forEachScalar(decomposed, [&](char32_t part) {
            if (u_charType(static_cast<UChar32>(part)) != U_NON_SPACING_MARK) {
                folded.append(QString::fromUcs4(&part, 1));
            }
            return true;
        });
        return true;
    });
    return changed ? folded.normalized(QString::NormalizationForm_C) : text;
}

std::optional<char32_t> firstScalar(QStringView text) {
    std::optional<char32_t> first;
    forEachScalar(text, [&](char32_t scalar) {
        first = scalar;
        return false;
    });
    return first;
}

bool isLetterCharacter(QStringView character) {
    const std::optional<char32_t> scalar = firstScalar(character);
    return scalar && u_hasBinaryProperty(static_cast<UChar32>(*scalar), UCHAR_ALPHABETIC);
}

bool isNumberCharacter(QStringView character) {
    const std::optional<char32_t> scalar = firstScalar(character);
    return scalar &&
           u_getIntPropertyValue(static_cast<UChar32>(*scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

int characterCount(const QString& text) {
    if (text.isEmpty()) {
        return 0;
    }
    return static_cast<int>(boundaries(text).size() - 1);
}

QStringList characters(const QString& text) {
    QStringList result;
    const QList<qsizetype> bounds = boundaries(text);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        result.append(text.mid(bounds[i], bounds[i + 1] - bounds[i]));
    }
    return result;
}

EndCharacters endCharacters(const QString& text) {
    // One finder: its character analysis of the text is the costly part.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype firstEnd = finder.toNextBoundary();
    if (firstEnd == -1) {
        return {};
    }
    finder.toEnd();
    const qsizetype lastStart = finder.toPreviousBoundary();
    return {text.left(firstEnd), text.mid(lastStart)};
}

qsizetype utf16Offset(const QString& text, int characterPosition) {
    if (characterPosition <= 0) {
        return 0;
    }
    const QList<qsizetype> bounds = boundaries(text);
    if (characterPosition >= bounds.size()) {
        return text.size();
    }
    return bounds[characterPosition];
}

QString leftCharacters(const QString& text, int n) {
    return text.left(utf16Offset(text, n));
}

QString midCharacters(const QString& text, int from, int count) {
    const qsizetype begin = utf16Offset(text, from);
    if (count < 0) {
        return text.mid(begin);
    }
    return text.mid(begin, utf16Offset(text, from + count) - begin);
}

QString canonical(const QString& text) {
    return text.normalized(QString::NormalizationForm_C);
}

bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || canonical(a) == canonical(b);
}

bool isControl(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR;
}

bool isFormat(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_FORMAT_CHAR;
}

bool isSpaceSeparator(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool isSeparator(char32_t scalar) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool hasWhiteSpaceProperty(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isWhitespaceOrNewline(char32_t scalar) {
    return isSeparator(scalar) || (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85;
}

bool isWhitespaceCharacter(QStringView character) {
    bool all = !character.isEmpty();
    forEachScalar(character, [&](char32_t scalar) {
        all = isWhitespaceOrNewline(scalar);
        return all;
    });
    return all;
}

QString trimmedWhitespaceAndNewlines(const QString& text) {
    return trimmedBy(text, [](char32_t c) { return !isWhitespaceOrNewline(c); });
}

std::pair<qsizetype, qsizetype> trimmedWhitespaceAndNewlinesRange(const QString& text) {
    return trimmedRangeBy(text, [](char32_t c) { return !isWhitespaceOrNewline(c); });
}

QString trimmedHorizontalWhitespace(const QString& text) {
    return trimmedBy(text, [](char32_t c) { return !(isSpaceSeparator(c) || c == 0x09); });
}

} // namespace pemroy::text
