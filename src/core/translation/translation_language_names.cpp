/*
 * Maps translation languages to and from the other forms the program uses: names for display,
 * identifiers for the engine, recogniser codes, dictated languages and system locales. The
 * functions keep no state. Mappings into a translation language return an empty optional when
 * nothing matches, which callers must check.
 */
#include "core/translation/translation_language_names.h"

#include "core/localization/localizer.h"

namespace pemroy {

QString nativeName(TranslationLanguage language) {
    switch (language) {
    case TranslationLanguage::japanese:
        return QStringLiteral("日本語");
    case TranslationLanguage::english:
        return QStringLiteral("English");
    case TranslationLanguage::simplifiedChinese:
        return QStringLiteral("简体中文");
    case TranslationLanguage::traditionalChinese:
        return QStringLiteral("繁體中文");
    case TranslationLanguage::korean:
        return QStringLiteral("한국어");
    case TranslationLanguage::spanish:
        return QStringLiteral("Español");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a language added without a name. A value outside the enumeration gives an empty string.
    return {};
}

QString displayName(TranslationLanguage language, const Localizer& localizer) {
    switch (language) {
    case TranslationLanguage::japanese:
        return localizer.text(QStringLiteral("translation.languageName.japanese"));
    case TranslationLanguage::english:
        return localizer.text(QStringLiteral("translation.languageName.english"));
    case TranslationLanguage::simplifiedChinese:
        return localizer.text(QStringLiteral("translation.languageName.simplifiedChinese"));
    case TranslationLanguage::traditionalChinese:
        return localizer.text(QStringLiteral("translation.languageName.traditionalChinese"));
    case TranslationLanguage::korean:
        return localizer.text(QStringLiteral("translation.languageName.korean"));
    case TranslationLanguage::spanish:
        return localizer.text(QStringLiteral("translation.languageName.spanish"));
    }
    return {};
}

QString localeLanguage(TranslationLanguage language) {
    return toRaw(language);
}

std::optional<TranslationLanguage> translationLanguageFromLanguageCode(QStringView code) {
    struct Entry {
        // Four slots fit the longest rows; shorter rows have the rest filled with null pointers.
        const char* codes[4];
        TranslationLanguage language;
    };
    // Codes must be written in lower case, since the input is lower-cased before the comparison.
    // No code stands in two rows, so the order of rows does not affect the result.
    static const Entry kEntries[] = {
        {{"ja"}, TranslationLanguage::japanese},
        {{"en"}, TranslationLanguage::english},
        {{"zh-hans", "zh-cn", "zh-sg", "zh"}, TranslationLanguage::simplifiedChinese},
        {{"zh-hant", "zh-tw", "zh-hk", "zh-mo"}, TranslationLanguage::traditionalChinese},
        {{"ko"}, TranslationLanguage::korean},
        {{"es"}, TranslationLanguage::spanish},
    };
    // For example "zh-TW" becomes "zh-tw" and finds traditional Chinese, while "zh_TW" with an
    // underscore finds nothing.
    const QString lowered = code.toString().toLower();
    for (const Entry& entry : kEntries) {
        for (const char* candidate : entry.codes) {
            // The null check skips unfilled slots. Without it an empty code would equal the empty
            // string made from a null slot and come out as Japanese.
            if (candidate != nullptr && lowered == QLatin1String(candidate)) {
                return entry.language;
            }
        }
    }
    return std::nullopt;
}

// Automatic names no concrete language, so a caller that needs one must first settle which speech
// language is in effect.
std::optional<TranslationLanguage> translationLanguage(SpeechRecognitionLocale locale) {
    switch (locale) {
    case SpeechRecognitionLocale::automatic:
        return std::nullopt;
    case SpeechRecognitionLocale::japanese:
        return TranslationLanguage::japanese;
    case SpeechRecognitionLocale::english:
        return TranslationLanguage::english;
    case SpeechRecognitionLocale::simplifiedChinese:
        return TranslationLanguage::simplifiedChinese;
    case SpeechRecognitionLocale::traditionalChinese:
        return TranslationLanguage::traditionalChinese;
    case SpeechRecognitionLocale::korean:
        return TranslationLanguage::korean;
    case SpeechRecognitionLocale::spanish:
        return TranslationLanguage::spanish;
    }
    return std::nullopt;
}

std::optional<TranslationLanguage> translationLanguageFromLocale(const Locale& locale) {
    const std::optional<SpeechRecognitionLocale> language = matchingSpeechLocale(locale);
    return language ? translationLanguage(*language) : std::nullopt;
}

} // namespace pemroy
