/*
 * Checks how a speech recognition setting becomes a concrete locale for the recogniser. Locales
 * are first classified by language; the setting, the preferred languages and the supported locales
 * then decide which locale to use and, separately, whether the language can be recognised. A
 * locale is returned even where the second answer is no. The last test covers the stored setting
 * and the language that automatic stands for.
 */
#include "core/localization/speech_recognition_locale.h"
#include "platform/sim/sim_system_languages.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Keeps the order of the identifiers, which matters because automatic can fall back to the first
// English locale in the list.
QList<Locale> locales(const QStringList& identifiers) {
    QList<Locale> result;
    for (const QString& identifier : identifiers) {
        result.append(Locale(identifier));
    }
    return result;
}

TEST(SpeechRecognitionLocaleTest, ClassifiesLocales) {
    struct Case {
        const char* locale;
        std::optional<SpeechRecognitionLocale> expected;
    };
    using L = SpeechRecognitionLocale;
    // Chinese is traditional when the script is Hant or the region is Hong Kong, Macau or Taiwan:
    // zh-Hant-CN passes on its script, zh-Hans-TW on its region despite Hans. With neither, as in
    // zh or zh-SG, it is simplified.
    const std::vector<Case> cases = {
        {"en-GB", L::english},
        {"pt-BR", std::nullopt},
        {"zh-Hant", L::traditionalChinese},
        {"zh-Hant-CN", L::traditionalChinese},
        {"zh-HK", L::traditionalChinese},
        {"zh-MO", L::traditionalChinese},
        {"zh-Hans-TW", L::traditionalChinese},
        {"zh", L::simplifiedChinese},
        {"zh-SG", L::simplifiedChinese},
        {"ja", L::japanese},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchingSpeechLocale(Locale(QString::fromLatin1(c.locale))), c.expected)
            << c.locale;
    }
}

TEST(SpeechRecognitionLocaleTest, ResolvesSettingsAgainstSupportedLocales) {
    struct Case {
        const char* name;
        SpeechRecognitionLocale setting;
        QStringList preferred;
        QStringList supported;
        const char* expected;
    };
    using L = SpeechRecognitionLocale;
    // An explicit setting prefers its exact locale, then a supported one of the same language, and
    // otherwise returns its own locale unsupported: english gives en-US although en-GB is listed
    // first. Automatic tries the preferred languages, skipping ko-KR when only ja-JP is supported,
    // then the first supported English locale, then en-US. An empty supported list rules nothing
    // out, so ko still gives ko-KR.
    const std::vector<Case> cases = {
        {"explicit, supported", L::japanese, {}, {"ja-JP"}, "ja-JP"},
        {"explicit, unsupported", L::japanese, {}, {"en-US"}, "ja-JP"},
        {"explicit, empty list", L::japanese, {}, {}, "ja-JP"},
        {"exact match beats first English", L::english, {}, {"en-GB", "en-US"}, "en-US"},
        {"same language when no exact match", L::english, {}, {"de-DE", "en-GB"}, "en-GB"},
        {"automatic skips a language without locale",
         L::automatic,
         {"ko-KR", "ja-JP"},
         {"ja-JP"},
         "ja-JP"},
        {"automatic with empty list", L::automatic, {"ko-KR"}, {}, "ko-KR"},
        {"automatic bare language", L::automatic, {"ko"}, {}, "ko-KR"},
        {"automatic falls to first English", L::automatic, {"fr-FR"}, {"de-DE", "en-GB"}, "en-GB"},
        {"automatic last resort", L::automatic, {"fr-FR"}, {"de-DE"}, "en-US"},
        {"automatic, nothing preferred", L::automatic, {}, {}, "en-US"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolvedLocale(c.setting, c.preferred, locales(c.supported)).identifier(),
                  QLatin1String(c.expected))
            << c.name;
    }
}

TEST(SpeechRecognitionLocaleTest, OnlyLanguagesTheRecogniserOffersAreRecognisable) {
    struct Case {
        const char* name;
        SpeechRecognitionLocale setting;
        QStringList preferred;
        QStringList supported;
        bool expected;
    };
    using L = SpeechRecognitionLocale;
    // Here automatic does not skip ahead as resolvedLocale does: ja-JP, en-US on an en-US
    // recogniser is false, because Japanese is the language in effect. The region does not count,
    // so English passes on en-GB alone. An empty list gives false, while resolvedLocale still
    // returns a locale for it.
    const std::vector<Case> cases = {
        {"US English on a US English recogniser", L::english, {}, {"en-US"}, true},
        {"Japanese on a US English recogniser", L::japanese, {}, {"en-US"}, false},
        {"Spanish on a US English recogniser", L::spanish, {}, {"en-US"}, false},
        {"English on a British recogniser", L::english, {}, {"en-GB"}, true},
        {"automatic on an English system", L::automatic, {"en-GB"}, {"en-US"}, true},
        {"automatic on a Japanese system", L::automatic, {"ja-JP", "en-US"}, {"en-US"}, false},
        {"automatic, no language of the six preferred", L::automatic, {"fr-FR"}, {"en-US"}, true},
        {"no recogniser at all", L::english, {}, {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isRecognisable(c.setting, c.preferred, locales(c.supported)), c.expected)
            << c.name;
    }
}

TEST(SpeechRecognitionLocaleTest, LanguageInEffectOfTheStoredSetting) {
    test::ScopedPlatform platform;
    EXPECT_EQ(storedSpeechRecognitionLocale(*platform->defaults),
              SpeechRecognitionLocale::automatic);
    // The stored string is compared with its case, so JA-JP reads as automatic, just like no value
    // at all.
    platform->defaults->setString(QStringLiteral("sttLocale"), QStringLiteral("JA-JP"));
    EXPECT_EQ(storedSpeechRecognitionLocale(*platform->defaults),
              SpeechRecognitionLocale::automatic);
    platform->defaults->setString(QStringLiteral("sttLocale"), QStringLiteral("zh-TW"));
    EXPECT_EQ(storedSpeechRecognitionLocale(*platform->defaults),
              SpeechRecognitionLocale::traditionalChinese);

    simLanguages().setPreferredLanguages({QStringLiteral("fr-FR"), QStringLiteral("de")});
    EXPECT_EQ(speechLanguageInEffect(SpeechRecognitionLocale::automatic,
                                     platform->languages->preferredLanguages()),
              SpeechRecognitionLocale::english);
    simLanguages().setPreferredLanguages({QStringLiteral("zh-Hant-TW")});
    EXPECT_EQ(speechLanguageInEffect(SpeechRecognitionLocale::automatic,
                                     platform->languages->preferredLanguages()),
              SpeechRecognitionLocale::traditionalChinese);
    // An explicit setting ignores the preferred list, which still holds zh-Hant-TW at this point.
    EXPECT_EQ(speechLanguageInEffect(SpeechRecognitionLocale::korean,
                                     platform->languages->preferredLanguages()),
              SpeechRecognitionLocale::korean);
}

} // namespace
} // namespace pemroy
