/*
 * Defines the languages offered for translation and the table that ties each to its raw string.
 * Conversions in both directions, the list of all languages and the JSON coding draw on this
 * table.
 */
#pragma once

#include "core/coding/decoding_error.h"
#include "core/coding/raw_value_table.h"

#include <QJsonValue>
#include <QList>

namespace pemroy {

// The languages that translation offers.
enum class TranslationLanguage {
    japanese,
    english,
    simplifiedChinese,
    traditionalChinese,
    korean,
    spanish,
};

// These strings end up in JSON, so changing one makes values written earlier fail to decode. Rows
// stand in declaration order, which allTranslationLanguages promises.
inline constexpr RawValueTable<TranslationLanguage, 6> kTranslationLanguageRawValues{{
    {TranslationLanguage::japanese, "ja"},
    {TranslationLanguage::english, "en"},
    {TranslationLanguage::simplifiedChinese, "zh-Hans"},
    {TranslationLanguage::traditionalChinese, "zh-Hant"},
    {TranslationLanguage::korean, "ko"},
    {TranslationLanguage::spanish, "es"},
}};

inline QString toRaw(TranslationLanguage value) {
    return rawValueIn(kTranslationLanguageRawValues, value);
}
inline std::optional<TranslationLanguage> translationLanguageFromRaw(QStringView raw) {
    return valueForRawIn(kTranslationLanguageRawValues, raw);
}
// All cases in declaration order.
QList<TranslationLanguage> allTranslationLanguages();

// Coded as its raw value.
QJsonValue toJson(TranslationLanguage value);
TranslationLanguage translationLanguageFromJson(const QJsonValue& value);

} // namespace pemroy
