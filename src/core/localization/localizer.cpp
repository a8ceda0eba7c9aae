/*
 * Looks up texts by resolving a display language to a folder identifier, opening that folder's
 * table and reading the key. Nothing is cached here, so each call resolves the language and opens
 * the table again.
 */
#include "core/localization/localizer.h"

#include "core/coding/settings_keys.h"
#include "core/localization/display_language_resolver.h"
#include "core/localization/format_localized.h"
#include "core/localization/localization_bundle.h"

namespace pemroy {

// Only references are kept, so all three objects must outlive the localizer.
Localizer::Localizer(const ResourceBundle& resources, const UserDefaults& defaults,
                     const SystemLanguages& systemLanguages)
    : resources_(resources), defaults_(defaults), systemLanguages_(systemLanguages) {}

QString Localizer::text(const QString& key, std::optional<DisplayLanguage> language) const {
    const Bundle table = LocalizationBundle::bundle(resources_, languageIdentifier(language));
    // Presence is tested first because the lookup returns the key for a missing entry, which would
    // hide the need for the fallback table.
    if (table.contains(key)) {
        return table.localizedString(key, key);
    }
    return LocalizationBundle::bundle(resources_, fallbackLanguageIdentifier())
        .localizedString(key, key);
}

QString Localizer::format(const QString& key, const QStringList& values,
                          std::optional<DisplayLanguage> language) const {
    return formatLocalized(text(key, language), values);
}

DisplayLanguage Localizer::displayLanguage() const {
    return storedDisplayLanguage(defaults_);
}

QString Localizer::languageIdentifier(std::optional<DisplayLanguage> language) const {
    return DisplayLanguageResolver::resolveLocaleIdentifier(language.value_or(displayLanguage()),
                                                            systemLanguages_.preferredLanguages());
}

} // namespace pemroy
