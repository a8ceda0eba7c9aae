/*
 * Codes a translation language in JSON as its raw string and reads it back, using the table in the
 * header for both directions.
 */
#include "core/models/translation_language.h"

#include "core/coding/decoding_error.h"

namespace pemroy {

QList<TranslationLanguage> allTranslationLanguages() {
    return allValuesIn(kTranslationLanguageRawValues);
}

QJsonValue toJson(TranslationLanguage value) {
    return toRaw(value);
}

TranslationLanguage translationLanguageFromJson(const QJsonValue& value) {
    if (!value.isString()) {
        throw DecodingError(QStringLiteral("TranslationLanguage: expected a string"));
    }
    const std::optional<TranslationLanguage> language =
        translationLanguageFromRaw(value.toString());
    // A string outside the table, such as "fr", is an error and not a fallback to some language.
    if (!language) {
        throw DecodingError(
            QStringLiteral("TranslationLanguage: unknown raw value \"%1\"").arg(value.toString()));
    }
    return *language;
}

} // namespace pemroy
