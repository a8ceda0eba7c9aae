#include "core/coding/uuid_text.h"

namespace pemroy {

namespace {

constexpr qsizetype kUuidTextLength = 36;

bool isHyphenPosition(qsizetype index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

QString uuidText(const QUuid& uuid) {
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(QStringView text) {
    // QUuid::fromString also takes braces and signals failure with the null UUID, which is
    // itself a valid value here; so the form is checked first.
    if (text.size() != kUuidTextLength) {
        return std::nullopt;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool valid = isHyphenPosition(i) ? text[i] == u'-' : isHexDigit(text[i]);
        if (!valid) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

} // namespace pemroy
