#include "core/localization/display_language_resolver.h"

#include "platform/support/locale.h"

namespace pemroy {
namespace {

// "C" and "POSIX" (with a codeset or modifier, as in "C.UTF-8") name no language: they are
// what a system runs when nobody chose one, and its own messages are English then.
bool isLanguageNeutralLocale(const QString& identifier) {
    const QString name = identifier.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    return name == QLatin1String("C") || name == QLatin1String("POSIX");
}

} // namespace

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
    // None of the user's languages is one of ours: the user reads the texts as every program
    // without the user's language shows its own, in English. Japanese only when named.
    return QStringLiteral("en");
}

std::optional<QString>
DisplayLanguageResolver::normalizedSupportedIdentifier(const QString& identifier) {
    if (isLanguageNeutralLocale(identifier)) {
        return QStringLiteral("en");
    }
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
