#include "core/models/translation_language_pair.h"

#include "core/models/json_members.h"

namespace pemroy {
namespace {

constexpr const char* kType = "TranslationLanguagePair";

} // namespace

QJsonObject toJson(const TranslationLanguagePair& value) {
    return QJsonObject{{QStringLiteral("languageA"), toJson(value.languageA)},
                       {QStringLiteral("languageB"), toJson(value.languageB)}};
}

TranslationLanguagePair translationLanguagePairFromJson(const QJsonValue& value) {
    const QJsonObject object = json::requireObject(value, kType);
    return TranslationLanguagePair{
        translationPairLanguageFromJson(json::requireMember(object, "languageA", kType)),
        translationLanguageFromJson(json::requireMember(object, "languageB", kType)),
    };
}

} // namespace pemroy
