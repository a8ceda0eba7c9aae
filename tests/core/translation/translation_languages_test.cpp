#include "core/translation/translation_direction_resolver.h"
#include "core/translation/translation_language_names.h"
#include "core/translation/translation_pair_resolver.h"
#include "platform/language/mecab_natural_language.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Language = TranslationLanguage;

TranslationLanguagePair pair(std::optional<Language> a, Language b) {
    return {a ? TranslationPairLanguage::explicitLanguage(*a)
              : TranslationPairLanguage::followSpeechLanguage(),
            b};
}

TEST(TranslationLanguageNamesTest, LanguageCodesAndLocalesMapAsRecognisersReportThem) {
    const std::vector<std::pair<const char*, std::optional<Language>>> codes = {
        {"ja", Language::japanese},
        {"EN", Language::english},
        {"zh", Language::simplifiedChinese},
        {"zh-SG", Language::simplifiedChinese},
        {"zh-Hans", Language::simplifiedChinese},
        {"zh-MO", Language::traditionalChinese},
        {"zh-Hant", Language::traditionalChinese},
        {"es", Language::spanish},
        {"pt", std::nullopt},
        {"en-us", std::nullopt},
        {"es-419", std::nullopt},
    };
    for (const auto& [code, expected] : codes) {
        EXPECT_EQ(translationLanguageFromLanguageCode(QString::fromLatin1(code)), expected) << code;
    }
    const std::vector<std::pair<const char*, std::optional<Language>>> locales = {
        {"zh-TW", Language::traditionalChinese},
        {"zh-Hant", Language::traditionalChinese},
        {"zh-Hans-TW", Language::traditionalChinese},
        {"zh-CN", Language::simplifiedChinese},
        {"zh", Language::simplifiedChinese},
        {"zh-Hans", Language::simplifiedChinese},
        {"en-GB", Language::english},
        {"ko-KR", Language::korean},
        {"fr-FR", std::nullopt},
    };
    for (const auto& [identifier, expected] : locales) {
        EXPECT_EQ(translationLanguageFromLocale(Locale(QString::fromLatin1(identifier))), expected)
            << identifier;
    }
    EXPECT_EQ(nativeName(Language::traditionalChinese), QStringLiteral("繁體中文"));
    EXPECT_EQ(localeLanguage(Language::simplifiedChinese), QStringLiteral("zh-Hans"));
}

TEST(TranslationPairResolverTest, ResolvesAgainstTheSpeechLanguageAndPreferredLanguages) {
    using Stt = SpeechRecognitionLocale;
    using Resolved = ResolvedTranslationLanguagePair;
    struct Case {
        const char* name;
        TranslationLanguagePair pair;
        Stt stt;
        QStringList preferred;
        std::optional<Resolved> expected;
    };
    const std::vector<Case> cases = {
        {"default pair follows Japanese speech",
         {},
         Stt::japanese,
         {},
         Resolved{Language::japanese, Language::english}},
        {"automatic speech does not resolve", {}, Stt::automatic, {"ja-JP"}, std::nullopt},
        {"English speech into English uses the next preferred",
         {},
         Stt::english,
         {"en-US", "es-ES"},
         Resolved{Language::english, Language::spanish}},
        {"same fixed languages take the next preferred",
         pair(Language::japanese, Language::japanese),
         Stt::english,
         {"ja-JP", "en-GB"},
         Resolved{Language::japanese, Language::english}},
        {"same languages with only that preferred",
         pair(Language::japanese, Language::japanese),
         Stt::english,
         {"ja-JP"},
         std::nullopt},
        {"same languages without preferred",
         pair(Language::japanese, Language::japanese),
         Stt::english,
         {},
         std::nullopt},
        {"traditional Chinese from zh-TW",
         pair(Language::korean, Language::korean),
         Stt::english,
         {"fr-FR", "zh-TW"},
         Resolved{Language::korean, Language::traditionalChinese}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslationPairResolver::resolve(c.pair, c.stt, c.preferred), c.expected)
            << c.name;
    }
}

TEST(TranslationDirectionResolverTest, SwapsOnlyForTextInTheTargetLanguage) {
    const MecabNaturalLanguage language;
    const ResolvedTranslationLanguagePair jaEn{Language::japanese, Language::english};
    const ResolvedTranslationLanguagePair enEs{Language::english, Language::spanish};
    struct Case {
        const char* name;
        QString text;
        ResolvedTranslationLanguagePair pair;
        ResolvedTranslationLanguagePair expected;
    };
    const std::vector<Case> cases = {
        {"English text into Japanese",
         QStringLiteral("The meeting was moved to Thursday afternoon."), jaEn, jaEn.swapped()},
        {"Japanese text stays", QStringLiteral("明日の会議は木曜日の午後に変更になりました。"),
         jaEn, jaEn},
        {"empty text stays", QString(), jaEn, jaEn},
        {"a third language stays",
         QStringLiteral("Le rendez-vous a été déplacé à jeudi après-midi, merci de confirmer."),
         jaEn, jaEn},
        {"Spanish text swaps English into Spanish",
         QStringLiteral("La reunión se trasladó al jueves por la tarde."), enEs, enEs.swapped()},
        {"English text keeps English into Spanish",
         QStringLiteral("Please send me the report before Friday."), enEs, enEs},
        {"too short to tell keeps the pair", QStringLiteral("ok"), enEs, enEs},
        {"numbers alone keep the pair", QStringLiteral("12345 678"), enEs, enEs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslationDirectionResolver::resolve(c.text, c.pair, language), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace pemroy
