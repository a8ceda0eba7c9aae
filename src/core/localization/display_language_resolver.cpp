#include "core/localization/display_language_resolver.h"

#include "platform/support/locale.h"

namespace pemroy {

const QStringList& DisplayLanguageResolver::supportedIdentifiers() {
    // Every display language but the automatic choice is the raw value of its own folder.
    static const QStringList identifiers = [] {
        QStringList languages;
        for (const DisplayLanguage language : allDisplayLanguages()) {
            if (language != DisplayLanguage::system) {
                languages.append(toRaw(language));
            }
        }
        return languages;
    }();
    return identifiers;
}

QString
DisplayLanguageResolver::resolveLocaleIdentifier(DisplayLanguage language,
                                                 const QStringList& preferredSystemLanguages) {
    if (language != DisplayLanguage::system) {
        return toRaw(language);
    }
    for (const QString& preferred : preferredSystemLanguages) {
        if (const std::optional<QString> identifier = normalizedSupportedIdentifier(preferred)) {
            return *identifier;
        }
    }
    return QStringLiteral("ja");
}

std::optional<QString>
DisplayLanguageResolver::normalizedSupportedIdentifier(const QString& identifier) {
    const Locale locale(identifier);
    const QString& language = locale.languageCode();
    if (language.isEmpty()) {
        return std::nullopt;
    }
    if (language != QLatin1String("zh")) {
        return supportedIdentifiers().contains(language) ? std::optional(language) : std::nullopt;
    }
    if (locale.scriptCode() == QLatin1String("Hant")) {
        return QStringLiteral("zh-Hant");
    }
    static const QStringList traditionalRegions = {QStringLiteral("TW"), QStringLiteral("HK"),
                                                   QStringLiteral("MO")};
    if (traditionalRegions.contains(locale.regionCode())) {
        return QStringLiteral("zh-Hant");
    }
    return QStringLiteral("zh-Hans");
}

} // namespace pemroy
