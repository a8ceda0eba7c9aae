/*
 * Lists the display languages, reads the stored choice and names each choice for display. The raw
 * value table in the header drives both the list and the parsing of the stored text.
 */
#include "core/localization/display_language.h"

#include "core/coding/settings_keys.h"
#include "core/localization/localizer.h"

namespace pemroy {

QList<DisplayLanguage> allDisplayLanguages() {
    return allValuesIn(kDisplayLanguageRawValues);
}

DisplayLanguage storedDisplayLanguage(const UserDefaults& defaults) {
    const std::optional<QString> stored = defaults.stringForKey(settings_keys::displayLanguage);
    if (!stored) {
        return DisplayLanguage::system;
    }
    return displayLanguageFromRaw(*stored).value_or(DisplayLanguage::system);
}

QString displayLanguageLabel(DisplayLanguage language, DisplayLanguage shownIn,
                             const Localizer& localizer) {
    // Only the automatic case uses the localizer and `shownIn`; the other names are fixed, so
    // users can find their language in an interface they cannot read.
    switch (language) {
    case DisplayLanguage::system:
        return localizer.text(QStringLiteral("displayLanguage.system"), shownIn);
    case DisplayLanguage::japanese:
        return QStringLiteral("日本語");
    case DisplayLanguage::english:
        return QStringLiteral("English");
    case DisplayLanguage::simplifiedChinese:
        return QStringLiteral("简体中文");
    case DisplayLanguage::traditionalChinese:
        return QStringLiteral("繁體中文");
    case DisplayLanguage::korean:
        return QStringLiteral("한국어");
    case DisplayLanguage::spanish:
        return QStringLiteral("Español");
    }
    // Reached only by a value outside the enum, since every case returns.
    return QString();
}

} // namespace pemroy
