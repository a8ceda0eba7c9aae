#pragma once

#include "core/coding/raw_value_table.h"
#include "platform/support/user_defaults.h"

#include <QList>

namespace pemroy {

class Localizer;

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

inline QString toRaw(DisplayLanguage value) {
    return rawValueIn(kDisplayLanguageRawValues, value);
}
inline std::optional<DisplayLanguage> displayLanguageFromRaw(QStringView raw) {
    return valueForRawIn(kDisplayLanguageRawValues, raw);
}
// All cases in declaration order.
QList<DisplayLanguage> allDisplayLanguages();

// The display language stored under "displayLanguage"; absent or unknown values give system.
// Reaches the installed platform: new code asks a Localizer for displayLanguage().
DisplayLanguage storedDisplayLanguage(const UserDefaults& defaults);

// The name under which `language` is listed when the interface is shown in `shownIn`. Only the
// automatic choice is translated; every language keeps its own name in every interface.
QString displayLanguageLabel(DisplayLanguage language, DisplayLanguage shownIn,
                             const Localizer& localizer);

} // namespace pemroy
