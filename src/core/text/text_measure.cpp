#include "core/text/text_measure.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

namespace pemroy::text {
namespace {

template <typename Keep> QString trimmedBy(const QString& text, Keep keep) {
    const QList<uint> scalars = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = scalars.size();
    while (begin < end && !keep(scalars[begin])) {
        ++begin;
    }
    while (end > begin && !keep(scalars[end - 1])) {
        --end;
    }
    const QList<uint> kept = scalars.mid(begin, end - begin);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size());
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

QString leftCharacters(const QString& text, int n) { return text.left(utf16Offset(text, n)); }

QString midCharacters(const QString& text, int from, int count) {
    const qsizetype begin = utf16Offset(text, from);
    if (count < 0) {
        return text.mid(begin);
    }
    return text.mid(begin, utf16Offset(text, from + count) - begin);
}

QString canonical(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

bool canonicallyEqual(const QString& a, const QString& b) {
    return a == b || canonical(a) == canonical(b);
}

bool isControl(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR; }

bool isFormat(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_FORMAT_CHAR; }

bool isSpaceSeparator(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

bool isSeparator(char32_t scalar) {
    const auto type = u_charType(static_cast<UChar32>(scalar));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

bool hasWhiteSpaceProperty(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

QString trimmedWhitespaceAndNewlines(const QString& text) {
    return trimmedBy(text, [](char32_t c) {
        return !(isSeparator(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85);
    });
}

QString trimmedHorizontalWhitespace(const QString& text) {
    return trimmedBy(text, [](char32_t c) { return !(isSpaceSeparator(c) || c == 0x09); });
}

} // namespace pemroy::text
