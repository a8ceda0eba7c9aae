#pragma once

#include "core/models/translation_pair_language.h"

#include <QJsonObject>

namespace pemroy {

// The translation pair the user chose. A default-constructed pair is the one used while
// none is stored: the speech language and English.
struct TranslationLanguagePair {
    TranslationPairLanguage languageA = TranslationPairLanguage::followSpeechLanguage();
    TranslationLanguage languageB = TranslationLanguage::english;

    bool operator==(const TranslationLanguagePair&) const = default;
};

// {"languageA": <TranslationPairLanguage>, "languageB": "<raw value>"}.
QJsonObject toJson(const TranslationLanguagePair& value);
TranslationLanguagePair translationLanguagePairFromJson(const QJsonValue& value);

} // namespace pemroy
