#pragma once

#include "core/models/translation_language.h"

#include <QJsonObject>

#include <optional>

namespace pemroy {

// One side of the stored translation pair: a fixed language, or whatever language the
// speech-recognition setting stands for at the time of translating.
struct TranslationPairLanguage {
    // The fixed language; none follows the speech language.
    std::optional<TranslationLanguage> language;

    static TranslationPairLanguage explicitLanguage(TranslationLanguage language) {
        return TranslationPairLanguage{language};
    }
    static TranslationPairLanguage followSpeechLanguage() { return TranslationPairLanguage{}; }
    bool isFollowSpeechLanguage() const { return !language.has_value(); }

    bool operator==(const TranslationPairLanguage&) const = default;
};

// {"kind": "explicit", "language": "<raw value>"} or {"kind": "followSpeechLanguage"}.
QJsonObject toJson(const TranslationPairLanguage& value);
TranslationPairLanguage translationPairLanguageFromJson(const QJsonValue& value);

} // namespace pemroy
