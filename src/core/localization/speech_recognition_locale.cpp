/*
 * Chooses the locale to recognise speech in from the setting, the system's languages and the
 * recogniser's offer. Locales are first classified into one of six languages, which lets regional
 * variants stand in for each other. An empty list of supported locales means that only the
 * language matters, and the queries about a setting's language rely on this.
 */
#include "core/localization/speech_recognition_locale.h"

#include "core/coding/settings_keys.h"
#include "core/localization/localizer.h"

namespace pemroy {

QList<SpeechRecognitionLocale> allSpeechRecognitionLocales() {
    return allValuesIn(kSpeechRecognitionLocaleRawValues);
}

QString speechRecognitionLocaleLabel(SpeechRecognitionLocale value, DisplayLanguage shownIn,
                                     const Localizer& localizer) {
    switch (value) {
    case SpeechRecognitionLocale::automatic:
        return localizer.text(QStringLiteral("speechLanguage.automatic"), shownIn);
    case SpeechRecognitionLocale::japanese:
        return QStringLiteral("日本語");
    case SpeechRecognitionLocale::english:
        return QStringLiteral("English (US)");
    case SpeechRecognitionLocale::simplifiedChinese:
        return QStringLiteral("简体中文");
    case SpeechRecognitionLocale::traditionalChinese:
        return QStringLiteral("繁體中文");
    case SpeechRecognitionLocale::korean:
        return QStringLiteral("한국어");
    case SpeechRecognitionLocale::spanish:
        return QStringLiteral("Español (España)");
    }
    return QString();
}

std::optional<SpeechRecognitionLocale> matchingSpeechLocale(const Locale& locale) {
    QString code = locale.languageCode();
    // Without a parsed language code, the first non-empty piece of the identifier serves instead;
    // an identifier with no such piece matches nothing.
    if (code.isEmpty()) {
        const QStringList pieces = locale.identifier().split(QLatin1Char('-'), Qt::SkipEmptyParts);
        if (pieces.isEmpty()) {
            return std::nullopt;
        }
        code = pieces.first();
    }
    if (code == QLatin1String("ja")) {
        return SpeechRecognitionLocale::japanese;
    }
    if (code == QLatin1String("en")) {
        return SpeechRecognitionLocale::english;
    }
    if (code == QLatin1String("ko")) {
        return SpeechRecognitionLocale::korean;
    }
    if (code == QLatin1String("es")) {
        return SpeechRecognitionLocale::spanish;
    }
    if (code != QLatin1String("zh")) {
        return std::nullopt;
    }
    // An explicit Hant script decides before any region is looked at.
    if (locale.scriptCode().toLower() == QLatin1String("hant")) {
        return SpeechRecognitionLocale::traditionalChinese;
    }
    const QString identifier = locale.identifier().toLower();
    // Without that script, Taiwan, Hong Kong and Macau mean traditional characters: "zh-HK"
    // contains "-hk". Other Chinese locales, a bare "zh" included, count as simplified.
    for (const char* region : {"-tw", "-hk", "-mo"}) {
        if (identifier.contains(QLatin1String(region))) {
            return SpeechRecognitionLocale::traditionalChinese;
        }
    }
    return SpeechRecognitionLocale::simplifiedChinese;
}

std::optional<Locale> closestSupportedLocale(const Locale& target,
                                             const QList<Locale>& supportedLocales) {
    if (supportedLocales.isEmpty()) {
        return std::nullopt;
    }
    // An exact identifier, compared without regard to case, wins over list order, so "en-GB" is
    // kept when offered even if "en-US" comes first.
    const QString wanted = target.identifier().toLower();
    for (const Locale& supported : supportedLocales) {
        if (supported.identifier().toLower() == wanted) {
            return supported;
        }
    }
    const std::optional<SpeechRecognitionLocale> language = matchingSpeechLocale(target);
    if (!language) {
        return std::nullopt;
    }
    // Otherwise the first supported locale of the same language is taken: "en-GB" against a list
    // with only "en-US" gives "en-US". Supported locales outside the six languages classify as
    // none and never match here.
    for (const Locale& supported : supportedLocales) {
        if (matchingSpeechLocale(supported) == language) {
            return supported;
        }
    }
    return std::nullopt;
}

Locale resolveAutomaticLocale(const QStringList& preferredLanguages,
                              const QList<Locale>& supportedLocales) {
    // Preferences are tried in order; one outside the six languages, or one the recogniser does
    // not offer, gives way to the next.
    for (const QString& preferred : preferredLanguages) {
        const Locale locale(preferred);
        const std::optional<SpeechRecognitionLocale> language = matchingSpeechLocale(locale);
        if (!language) {
            continue;
        }
        if (std::optional<Locale> closest = closestSupportedLocale(locale, supportedLocales)) {
            return *closest;
        }
        // With no list to choose from, the language's own raw identifier is used, so a preferred
        // "en-GB" becomes "en-US".
        if (supportedLocales.isEmpty()) {
            return Locale(toRaw(*language));
        }
    }
    // No preference could be served, so the first English locale offered is taken.
    for (const Locale& supported : supportedLocales) {
        if (Locale(supported.identifier()).languageCode() == QLatin1String("en")) {
            return supported;
        }
    }
    // Last resort, which need not be in the supported list.
    return Locale(QStringLiteral("en-US"));
}

Locale resolvedLocale(SpeechRecognitionLocale value, const QStringList& preferredLanguages,
                      const QList<Locale>& supportedLocales) {
    if (value == SpeechRecognitionLocale::automatic) {
        return resolveAutomaticLocale(preferredLanguages, supportedLocales);
    }
    const Locale own(toRaw(value));
    // An explicit choice never switches language: Spanish takes an offered "es-MX", but stays
    // "es-ES" when no Spanish is offered, so callers may receive an unsupported locale.
    return closestSupportedLocale(own, supportedLocales).value_or(own);
}

bool isRecognisable(SpeechRecognitionLocale value, const QStringList& preferredLanguages,
                    const QList<Locale>& supportedLocales) {
    // The empty list is deliberate. With the real one, a system preferring Japanese and a
    // recogniser offering only English would resolve to English and wrongly count as recognisable;
    // this way the wanted locale is "ja-JP" and the check fails.
    const Locale wanted = resolvedLocale(value, preferredLanguages, {});
    return closestSupportedLocale(wanted, supportedLocales).has_value();
}

SpeechRecognitionLocale storedSpeechRecognitionLocale(const UserDefaults& defaults) {
    const std::optional<QString> stored = defaults.stringForKey(settings_keys::sttLocale);
    if (!stored) {
        return SpeechRecognitionLocale::automatic;
    }
    return speechRecognitionLocaleFromRaw(*stored).value_or(SpeechRecognitionLocale::automatic);
}

SpeechRecognitionLocale speechLanguageInEffect(SpeechRecognitionLocale setting,
                                               const QStringList& preferredLanguages) {
    // Resolved without a supported list, so the answer does not depend on what a recogniser
    // offers.
    const Locale locale = resolvedLocale(setting, preferredLanguages, {});
    return matchingSpeechLocale(locale).value_or(SpeechRecognitionLocale::automatic);
}

} // namespace pemroy
