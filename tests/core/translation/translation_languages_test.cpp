/*
 * Checks how language codes, settings and the text itself lead to the direction of a translation.
 * Codes and locales are first mapped to the supported languages; a configured pair is then
 * resolved to two different languages with the help of the speech language, the preferred
 * languages and what the engine can translate; last, the text decides whether that pair is kept,
 * swapped or dropped. An empty optional means at each stage that there is no answer, and the
 * tables pin down when that is right as closely as they pin down the values. The stages are tested
 * separately, so a failure points to one of them.
 */
#include "core/storage/settings_store.h"
#include "core/translation/translation_direction_resolver.h"
#include "core/translation/translation_language_names.h"
#include "core/translation/translation_pair_resolver.h"
#include "platform/language/mecab_natural_language.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Language = TranslationLanguage;

// An empty first argument makes the source follow the speech language; a plain Language converts
// to a filled optional and fixes it.
TranslationLanguagePair pair(std::optional<Language> a, Language b) {
    return {a ? TranslationPairLanguage::explicitLanguage(*a)
              : TranslationPairLanguage::followSpeechLanguage(),
            b};
}

TEST(TranslationLanguageNamesTest, LanguageCodesAndLocalesMapAsRecognisersReportThem) {
    // A code is matched whole, ignoring case: "EN" is English, but "en-us" and "es-419" give
    // nothing rather than falling back to their first part. Chinese codes may carry a region or a
    // script, which choose the writing: SG and Hans are simplified, MO and Hant traditional.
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
    // Locales are read more loosely than codes: the region of "en-GB" is passed over. For Chinese
    // the region outranks the script, so "zh-Hans-TW" is traditional in spite of Hans; without a
    // region the script decides, and a bare "zh" is simplified.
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

// Each dictated language is the translation language of the same name, so following the
// speech language and reading a locale agree.
TEST(TranslationLanguageNamesTest, EveryDictatedLanguageIsTheTranslationLanguageOfItsLocale) {
    EXPECT_EQ(translationLanguage(SpeechRecognitionLocale::automatic), std::nullopt);
    QList<Language> reached;
    for (const SpeechRecognitionLocale locale : allSpeechRecognitionLocales()) {
        // Automatic names no language, as checked above, so it would fail the has_value assertion
        // below.
        if (locale == SpeechRecognitionLocale::automatic) {
            continue;
        }
        const std::optional<Language> language = translationLanguage(locale);
        // Has to be an ASSERT: the optional is dereferenced further down, which is undefined when
        // it is empty.
        ASSERT_TRUE(language.has_value()) << toRaw(locale).toStdString();
        EXPECT_EQ(translationLanguageFromLocale(Locale(toRaw(locale))), language)
            << toRaw(locale).toStdString();
        reached.append(*language);
    }
    // QList equality compares order as well as content. A language added to one list must be added
    // to the other at the same place, and two speech locales may not lead to the same language.
    EXPECT_EQ(reached, allTranslationLanguages());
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
    // When both sides come out equal, the source stays and the target becomes the first preferred
    // language that is supported and different. English into English with "en-US", "es-ES" skips
    // the first entry and gives Spanish; "fr-FR" is passed over because it maps to no supported
    // language. If the list runs out, the result is empty. Preferred languages do not stand in for
    // the speech language, so automatic speech stays unresolved even with "ja-JP".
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

// With no pair stored, the default pair (the speech language into English) gives one language
// on both sides for English speech: the engine's only other language is the target then, not a
// preferred language it cannot translate into; a desktop or speech language the engine lacks
// gives the engine's pair rather than one it cannot translate. A pair the user stored keeps the
// rules above.
TEST(TranslationPairResolverTest, WithoutAStoredPairTheEnginesOtherLanguageIsTheTarget) {
    // Taking English away from this list leaves exactly one language, so the target is certain.
    // Taking it away from the six below leaves five, and without a usable preferred language none
    // of them is chosen.
    const QList<Language> englishAndSpanish{Language::english, Language::spanish};
    const QList<Language> all{
        Language::japanese,           Language::english, Language::simplifiedChinese,
        Language::traditionalChinese, Language::korean,  Language::spanish};
    using Resolved = ResolvedTranslationLanguagePair;
    struct Case {
        const char* name;
        std::optional<TranslationLanguagePair> stored;
        SpeechRecognitionLocale speech;
        QStringList preferred;
        QList<Language> translatable;
        std::optional<Resolved> expected;
    };
    // Three outcomes are told apart. A default pair the engine can translate is kept, as Spanish
    // into English. One that is unresolved, doubled or outside the engine's languages becomes
    // English into Spanish, the engine's pair, if the engine has just those two. A stored pair is
    // not adapted to the engine: English into English stays unresolved, and Japanese into English
    // is returned although Japanese is not in the list.
    const std::vector<Case> cases = {
        {"English desktop",
         std::nullopt,
         SpeechRecognitionLocale::english,
         {"en-US"},
         englishAndSpanish,
         Resolved{Language::english, Language::spanish}},
        {"a preferred language the engine lacks",
         std::nullopt,
         SpeechRecognitionLocale::english,
         {"en-US", "ja-JP"},
         englishAndSpanish,
         Resolved{Language::english, Language::spanish}},
        {"Spanish speech needs no help",
         std::nullopt,
         SpeechRecognitionLocale::spanish,
         {"es-ES"},
         englishAndSpanish,
         Resolved{Language::spanish, Language::english}},
        {"an engine of many languages",
         std::nullopt,
         SpeechRecognitionLocale::english,
         {"en-US"},
         all,
         std::nullopt},
        {"a stored pair of one language",
         pair(Language::english, Language::english),
         SpeechRecognitionLocale::english,
         {"en-US"},
         englishAndSpanish,
         std::nullopt},
        {"Japanese desktop",
         std::nullopt,
         SpeechRecognitionLocale::automatic,
         {"ja-JP"},
         englishAndSpanish,
         Resolved{Language::english, Language::spanish}},
        {"Japanese desktop with English speech",
         std::nullopt,
         SpeechRecognitionLocale::english,
         {"ja-JP"},
         englishAndSpanish,
         Resolved{Language::english, Language::spanish}},
        {"Korean speech",
         std::nullopt,
         SpeechRecognitionLocale::korean,
         {"ko-KR", "es-ES"},
         englishAndSpanish,
         Resolved{Language::english, Language::spanish}},
        {"a stored pair the engine lacks is the user's",
         pair(Language::japanese, Language::english),
         SpeechRecognitionLocale::english,
         {"ja-JP"},
         englishAndSpanish,
         Resolved{Language::japanese, Language::english}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since the settings write to this platform's defaults: a pair
        // stored by one case must not be found by the next, which may expect none. It comes first
        // because the settings store refers to it.
        test::ScopedPlatform platform;
        ApplicationEvents events;
        SettingsStore settings(*platform->defaults, events);
        settings.setSttLocale(c.speech);
        // Nothing is written when the case has no pair, because the absence itself is under test.
        // Writing the default pair here would make it count as the user's choice and turn off the
        // help from the engine's languages.
        if (c.stored) {
            settings.setTranslationLanguagePair(*c.stored);
        }
        simLanguages().setPreferredLanguages(c.preferred);
        // The speech language and the pair come from the settings, the preferred languages from
        // the simulator, so both have to be set before this call.
        EXPECT_EQ(TranslationPairResolver::resolveStored(settings, simLanguages(), c.translatable),
                  c.expected)
            << c.name;
    }
}

// The recogniser's ranking between the pair's two languages decides, also for a few words it
// is unsure of; a text it is sure is in a third language has no direction.
TEST(TranslationDirectionResolverTest, SwapsOnlyForTextInTheTargetLanguage) {
    // The real recogniser, not a simulated one, so the expectations below depend on how it ranks
    // these very sentences. Changing a text can change its outcome even if the resolver stays the
    // same.
    const MecabNaturalLanguage language;
    const ResolvedTranslationLanguagePair jaEn{Language::japanese, Language::english};
    const ResolvedTranslationLanguagePair enEs{Language::english, Language::spanish};
    struct Case {
        const char* name;
        QString text;
        ResolvedTranslationLanguagePair pair;
        // The pair itself keeps the direction, the swapped pair turns it round, and an empty value
        // means the text is in neither language.
        std::optional<ResolvedTranslationLanguagePair> expected;
    };
    // Text that gives no evidence keeps the pair: the empty string and "12345 678" come back
    // unchanged, not as a missing direction. The verdict depends on the pair as well as the text:
    // Japanese keeps Japanese into English but has no direction between English and Spanish.
    // Single words are enough to decide: "Gracias" swaps English into Spanish, "Thanks" leaves it.
    const std::vector<Case> cases = {
        {"English text into Japanese",
         QStringLiteral("The meeting was moved to Thursday afternoon."), jaEn, jaEn.swapped()},
        {"Japanese text stays", QStringLiteral("明日の会議は木曜日の午後に変更になりました。"),
         jaEn, jaEn},
        {"empty text stays", QString(), jaEn, jaEn},
        {"a third language has no direction",
         QStringLiteral("Le rendez-vous a été déplacé à jeudi après-midi, merci de confirmer."),
         jaEn, std::nullopt},
        {"Spanish text swaps English into Spanish",
         QStringLiteral("La reunión se trasladó al jueves por la tarde."), enEs, enEs.swapped()},
        {"English text keeps English into Spanish",
         QStringLiteral("Please send me the report before Friday."), enEs, enEs},
        {"a short Spanish sentence swaps", QStringLiteral("La casa es grande."), enEs,
         enEs.swapped()},
        {"a Spanish word swaps", QStringLiteral("Gracias"), enEs, enEs.swapped()},
        {"an English word keeps the pair", QStringLiteral("Thanks"), enEs, enEs},
        {"German is neither language", QStringLiteral("Das Haus ist groß."), enEs, std::nullopt},
        {"Japanese is neither language", QStringLiteral("日本語の文章です。"), enEs, std::nullopt},
        {"numbers alone keep the pair", QStringLiteral("12345 678"), enEs, enEs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslationDirectionResolver::resolve(c.text, c.pair, language), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace pemroy
