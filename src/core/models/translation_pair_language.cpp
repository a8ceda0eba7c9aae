/*
 * Codes one side of a translation pair as a JSON object whose "kind" says which of two states it
 * holds. The optional language in memory and the kind in JSON carry the same information: no value
 * means following the speech language, a value means an explicit one.
 */
#include "core/models/translation_pair_language.h"

#include "core/coding/json_object_reader.h"

namespace pemroy {
namespace {

constexpr const char* kPairLanguageType = "TranslationPairLanguage";
const QString kKindKey = QStringLiteral("kind");
const QString kLanguageKey = QStringLiteral("language");
const QString kExplicitKind = QStringLiteral("explicit");
const QString kFollowSpeechLanguageKind = QStringLiteral("followSpeechLanguage");

} // namespace

QJsonObject toJson(const TranslationPairLanguage& value) {
    if (value.isFollowSpeechLanguage()) {
        return QJsonObject{{kKindKey, kFollowSpeechLanguageKind}};
    }
    // The dereference relies on the return above: past it, language holds a value.
    return QJsonObject{{kKindKey, kExplicitKind}, {kLanguageKey, toJson(*value.language)}};
}

TranslationPairLanguage translationPairLanguageFromJson(const QJsonValue& value) {
    const JsonObjectReader object(value, QLatin1String(kPairLanguageType));
    const QString kind = object.requiredString(QLatin1String("kind"));
    if (kind == kFollowSpeechLanguageKind) {
        // A "language" member beside this kind carries no meaning and is not read.
        return TranslationPairLanguage::followSpeechLanguage();
    }
    if (kind == kExplicitKind) {
        return TranslationPairLanguage::explicitLanguage(
            translationLanguageFromJson(object.requiredValue(QLatin1String("language"))));
    }
    // Kinds match by exact spelling, so "Explicit" would end up here.
    throw DecodingError(QStringLiteral("TranslationPairLanguage: unknown kind \"%1\"").arg(kind));
}

} // namespace pemroy
