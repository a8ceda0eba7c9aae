/*
 * Turns an identifier into an ICU locale id, then asks ICU for each part and for the canonical
 * tag. Text that yields no id leaves every field empty, which makes the object equal to a default
 * one.
 */
#include "platform/support/locale.h"

#include <unicode/uloc.h>

#include <array>

namespace pemroy {
namespace {

using IcuGetter = int32_t (*)(const char*, char*, int32_t, UErrorCode*);

QString icuPart(const char* localeId, IcuGetter getter) {
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    // ICU is never offered the last byte, so the zero-filled buffer stays terminated. A part the
    // locale lacks has length 0 and becomes an empty string.
    const int32_t length = getter(localeId, buffer.data(), buffer.size() - 1, &status);
    if (U_FAILURE(status) || length <= 0) {
        return QString();
    }
    return QString::fromLatin1(buffer.data(), length);
}

QByteArray icuLocaleId(const QString& identifier) {
    const QByteArray tag = identifier.toLatin1();
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    int32_t parsed = 0;
    const int32_t length =
        uloc_forLanguageTag(tag.constData(), buffer.data(), buffer.size() - 1, &parsed, &status);
    // A tag counts only when ICU consumed all of it. "en_US" is no language tag, so it goes on to
    // uloc_canonicalize instead of losing its tail.
    if (U_SUCCESS(status) && length > 0 && parsed == tag.size()) {
        return QByteArray(buffer.data(), length);
    }
    // ICU functions do nothing when handed a status that already holds a failure.
    status = U_ZERO_ERROR;
    const int32_t canonical =
        uloc_canonicalize(tag.constData(), buffer.data(), buffer.size() - 1, &status);
    if (U_FAILURE(status) || canonical <= 0) {
        return QByteArray();
    }
    return QByteArray(buffer.data(), canonical);
}

} // namespace

Locale::Locale(const QString& identifier) {
    const QByteArray id = icuLocaleId(identifier.trimmed());
    if (id.isEmpty()) {
        return;
    }
    language_ = icuPart(id.constData(), uloc_getLanguage);
    script_ = icuPart(id.constData(), uloc_getScript);
    region_ = icuPart(id.constData(), uloc_getCountry);
    std::array<char, ULOC_FULLNAME_CAPACITY> buffer{};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        uloc_toLanguageTag(id.constData(), buffer.data(), buffer.size() - 1, false, &status);
    identifier_ = U_SUCCESS(status) && length > 0 ? QString::fromLatin1(buffer.data(), length)
                                                  : identifier.trimmed();
}

} // namespace pemroy
