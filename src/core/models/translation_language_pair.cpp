/*
 * Codes a translation pair as a JSON object. The sides differ in form: languageA may follow the
 * speech language and is a nested object, languageB is a fixed language and a plain string.
 */
#include "core/models/translation_language_pair.h"

#include "core/coding/json_object_reader.h"

namespace pemroy {
namespace {

constexpr const char* kLanguagePairType = "TranslationLanguagePair";

} // namespace

// The default pair becomes {"languageA": {"kind": "followSpeechLanguage"}, "languageB": "en"}.
QJsonObject toJson(const TranslationLanguagePair& value) {
    return QJsonObject{{QStringLiteral("languageA"), toJson(value.languageA)},
                       {QStringLiteral("languageB"), toJson(value.languageB)}};
}

TranslationLanguagePair translationLanguagePairFromJson(const QJsonValue& value) {
    const JsonObjectReader object(value, QLatin1String(kLanguagePairType));
    return TranslationLanguagePair{
        translationPairLanguageFromJson(object.requiredValue(QLatin1String("languageA"))),
        translationLanguageFromJson(object.requiredValue(QLatin1String("languageB"))),
    };
}

} // namespace pemroy
