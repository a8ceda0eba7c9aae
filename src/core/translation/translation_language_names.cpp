#include "core/translation/translation_language_names.h"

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
    return {};
}

QString localeLanguage(TranslationLanguage language) {
    return toRaw(language);
}

std::optional<TranslationLanguage> translationLanguageFromLanguageCode(QStringView code) {
    struct Entry {
        const char* codes[4];
        TranslationLanguage language;
    };
    static const Entry kEntries[] = {
        {{"ja"}, TranslationLanguage::japanese},
        {{"en"}, TranslationLanguage::english},
        {{"zh-hans", "zh-cn", "zh-sg", "zh"}, TranslationLanguage::simplifiedChinese},
        {{"zh-hant", "zh-tw", "zh-hk", "zh-mo"}, TranslationLanguage::traditionalChinese},
        {{"ko"}, TranslationLanguage::korean},
        {{"es"}, TranslationLanguage::spanish},
    };
    const QString lowered = code.toString().toLower();
    for (const Entry& entry : kEntries) {
        for (const char* candidate : entry.codes) {
            if (candidate != nullptr && lowered == QLatin1String(candidate)) {
                return entry.language;
            }
        }
    }
    return std::nullopt;
}

std::optional<TranslationLanguage> translationLanguageFromLocale(const Locale& locale) {
    QString code = locale.languageCode();
    if (code.isEmpty()) {
        code = locale.identifier().section(QLatin1Char('-'), 0, 0, QString::SectionSkipEmpty);
    }
    if (code == QLatin1String("ja")) {
        return TranslationLanguage::japanese;
    }
    if (code == QLatin1String("en")) {
        return TranslationLanguage::english;
    }
    if (code == QLatin1String("ko")) {
        return TranslationLanguage::korean;
    }
    if (code == QLatin1String("es")) {
        return TranslationLanguage::spanish;
    }
    if (code != QLatin1String("zh")) {
        return std::nullopt;
    }
    if (locale.scriptCode().toLower() == QLatin1String("hant")) {
        return TranslationLanguage::traditionalChinese;
    }
    const QString identifier = locale.identifier().toLower();
    for (const char* region : {"-tw", "-hk", "-mo"}) {
        if (identifier.contains(QLatin1String(region))) {
            return TranslationLanguage::traditionalChinese;
        }
    }
    return TranslationLanguage::simplifiedChinese;
}

} // namespace pemroy
