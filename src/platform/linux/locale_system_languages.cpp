#include "platform/linux/locale_system_languages.h"

namespace pemroy {
namespace {

const QString kNoLanguage = QStringLiteral("C");

// The locale whose messages a program shows: the first of these set wins.
QString messagesLocale(const LocaleSystemLanguages::Environment& environment) {
    for (const char* const name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return kNoLanguage;
}

// "fr_FR.UTF-8@euro" gives "fr-FR": the codeset and the modifier name no language.
QString languageIdentifier(const QString& entry) {
    QString identifier = entry.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    identifier.replace(QLatin1Char('_'), QLatin1Char('-'));
    return identifier;
}

} // namespace

LocaleSystemLanguages::LocaleSystemLanguages()
    : LocaleSystemLanguages([](const char* name) { return qEnvironmentVariable(name); }) {}

LocaleSystemLanguages::LocaleSystemLanguages(Environment environment)
    : environment_(std::move(environment)) {}

QStringList LocaleSystemLanguages::preferredLanguages() const {
    const QString locale = messagesLocale(environment_);
    // gettext: in the C locale a program's output is its own, whatever LANGUAGE asks.
    const bool noLanguage = locale == kNoLanguage || locale == QLatin1String("POSIX");
    QStringList entries =
        noLanguage ? QStringList()
                   : environment_("LANGUAGE").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (entries.isEmpty()) {
        entries.append(locale);
    }
    QStringList languages;
    for (const QString& entry : entries) {
        const QString identifier = noLanguage ? kNoLanguage : languageIdentifier(entry);
        if (!identifier.isEmpty() && !languages.contains(identifier)) {
            languages.append(identifier);
        }
    }
    return languages;
}

} // namespace pemroy
