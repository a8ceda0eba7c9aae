#pragma once

#include "core/models/raw_value_table.h"

#include <QList>

namespace pemroy {

// The language of every user-visible text, stored under "displayLanguage".
enum class DisplayLanguage {
    system,
    japanese,
    english,
    simplifiedChinese,
    traditionalChinese,
    korean,
    spanish,
};

inline constexpr RawValueTable<DisplayLanguage, 7> kDisplayLanguageRawValues{{
    {DisplayLanguage::system, "system"},
    {DisplayLanguage::japanese, "ja"},
    {DisplayLanguage::english, "en"},
    {DisplayLanguage::simplifiedChinese, "zh-Hans"},
    {DisplayLanguage::traditionalChinese, "zh-Hant"},
    {DisplayLanguage::korean, "ko"},
    {DisplayLanguage::spanish, "es"},
}};

inline QString toRaw(DisplayLanguage value) { return rawValueIn(kDisplayLanguageRawValues, value); }
inline std::optional<DisplayLanguage> displayLanguageFromRaw(QStringView raw) {
    return valueForRawIn(kDisplayLanguageRawValues, raw);
}
// All cases in declaration order.
QList<DisplayLanguage> allDisplayLanguages();

} // namespace pemroy
