/*
 * Writes UUIDs in one upper-case text form and reads them back after a character-by-character
 * check, because QUuid::fromString alone would also accept braces.
 */
#include "core/models/uuid_text.h"

namespace pemroy {
namespace {

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Groups of 8-4-4-4-12 put the hyphens at 8, 8+5=13, 18 and 23, leaving indices 24 to 35 for the
// last twelve digits.
bool isHyphenPosition(qsizetype index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

} // namespace

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text) {
    constexpr qsizetype kLength = 36;
    if (text.size() != kLength) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < kLength; ++i) {
        const QChar c = text.at(i);
        if (isHyphenPosition(i) ? c != QLatin1Char('-') : !isHexDigit(c)) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace pemroy
