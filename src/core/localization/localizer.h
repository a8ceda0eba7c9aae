#pragma once

#include "core/localization/display_language.h"
#include "platform/interface/system_languages.h"
#include "platform/support/resource_bundle.h"
#include "platform/support/user_defaults.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Every user-visible text, looked up by its dotted key in the string table of the display
// language. The stored display language is read at each lookup, so a change in the settings
// reaches the next text at once. A key missing from that language's table gives the Japanese
// table's text (the design's fallback language), a key missing there too gives the key itself,
// so that a forgotten entry shows up instead of an empty label.
class Localizer {
public:
    Localizer(const ResourceBundle& resources, const UserDefaults& defaults,
              const SystemLanguages& systemLanguages);

    QString text(const QString& key, std::optional<DisplayLanguage> language = std::nullopt) const;
    // The text of `key` used as a format (see formatLocalized) and filled with `values`.
    QString format(const QString& key, const QStringList& values,
                   std::optional<DisplayLanguage> language = std::nullopt) const;

    // The display language stored under "displayLanguage"; absent or unknown values give
    // system.
    DisplayLanguage displayLanguage() const;
    // One of the six identifiers of the localisation folders ("ja", "en", "zh-Hans", ...) that
    // `language` (the stored one when absent) resolves to on this system.
    QString languageIdentifier(std::optional<DisplayLanguage> language = std::nullopt) const;

    const UserDefaults& defaults() const { return defaults_; }
    const SystemLanguages& systemLanguages() const { return systemLanguages_; }
    const ResourceBundle& resources() const { return resources_; }

    // The identifier of the language whose table stands in for missing keys.
    static QString fallbackLanguageIdentifier() { return QStringLiteral("ja"); }

private:
    const ResourceBundle& resources_;
    const UserDefaults& defaults_;
    const SystemLanguages& systemLanguages_;
};

} // namespace pemroy
