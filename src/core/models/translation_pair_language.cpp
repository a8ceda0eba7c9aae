#include "core/models/translation_pair_language.h"

#include "core/models/json_members.h"

namespace pemroy {
namespace {

constexpr const char* kType = "TranslationPairLanguage";
const QString kKindKey = QStringLiteral("kind");
const QString kLanguageKey = QStringLiteral("language");
const QString kExplicitKind = QStringLiteral("explicit");
const QString kFollowSpeechLanguageKind = QStringLiteral("followSpeechLanguage");

} // namespace

QJsonObject toJson(const TranslationPairLanguage& value) {
    if (value.isFollowSpeechLanguage()) {
        return QJsonObject{{kKindKey, kFollowSpeechLanguageKind}};
    }
    return QJsonObject{{kKindKey, kExplicitKind}, {kLanguageKey, toJson(*value.language)}};
}

TranslationPairLanguage translationPairLanguageFromJson(const QJsonValue& value) {
    const QJsonObject object = json::requireObject(value, kType);
    const QString kind = json::requireStringMember(object, "kind", kType);
    if (kind == kFollowSpeechLanguageKind) {
        // A "language" member beside this kind carries no meaning and is not read.
        return TranslationPairLanguage::followSpeechLanguage();
    }
    if (kind == kExplicitKind) {
        return TranslationPairLanguage::explicitLanguage(
            translationLanguageFromJson(json::requireMember(object, "language", kType)));
    }
    throw DecodingError(QStringLiteral("TranslationPairLanguage: unknown kind \"%1\"").arg(kind));
}

} // namespace pemroy
