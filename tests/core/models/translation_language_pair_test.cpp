/*
 * Pins down the JSON form of a translation language pair and the raw names of the languages in it.
 * Side A either follows the speech language or names a language explicitly; side B is always a
 * plain language. The tests check the exact output, round trips for each language, and which
 * malformed inputs are rejected with a DecodingError.
 */
#include "core/models/translation_language_pair.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// An array is kept as an array, so the "not an object" case reaches the decoder as one.
QJsonValue parse(const char* json) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The parameter types differ because only side A can follow the speech language.
TranslationLanguagePair pair(TranslationPairLanguage a, TranslationLanguage b) {
    return TranslationLanguagePair{a, b};
}

TEST(TranslationLanguageTest, RawValuesInCaseOrder) {
    QStringList raws;
    for (TranslationLanguage language : allTranslationLanguages()) {
        raws.append(toRaw(language));
        EXPECT_EQ(translationLanguageFromRaw(toRaw(language)), language);
    }
    // Fixes both the order and the spelling. These strings are also what the pair's JSON holds, so
    // changing one would break the reading of existing JSON.
    EXPECT_EQ(raws, (QStringList{"ja", "en", "zh-Hans", "zh-Hant", "ko", "es"}));
    // Raw names are case-sensitive: "zh-hans" is not "zh-Hans".
    EXPECT_FALSE(translationLanguageFromRaw(u"zh-hans").has_value());
}

TEST(TranslationLanguagePairTest, EncodesKindAndLanguageOnlyForExplicit) {
    struct Case {
        const char* name;
        TranslationLanguagePair pair;
        const char* expected;
    };
    // The first case also fixes the defaults: side A follows the speech language and side B is
    // English.
    const std::vector<Case> cases = {
        {"default pair", TranslationLanguagePair{},
         R"({"languageA":{"kind":"followSpeechLanguage"},"languageB":"en"})"},
        {"explicit side",
         pair(TranslationPairLanguage::explicitLanguage(TranslationLanguage::traditionalChinese),
              TranslationLanguage::korean),
         R"({"languageA":{"kind":"explicit","language":"zh-Hant"},"languageB":"ko"})"},
    };
    for (const Case& c : cases) {
        // Whole objects are compared, so a "language" member written for the following kind, even
        // a null one, would fail.
        EXPECT_EQ(toJson(c.pair), parse(c.expected).toObject()) << c.name;
        EXPECT_EQ(translationLanguagePairFromJson(toJson(c.pair)), c.pair) << c.name;
    }
}

TEST(TranslationLanguagePairTest, EveryExplicitLanguageRoundTrips) {
    for (TranslationLanguage language : allTranslationLanguages()) {
        // Uses the same language on both sides, which the decoder must accept as well.
        const TranslationLanguagePair value =
            pair(TranslationPairLanguage::explicitLanguage(language), language);
        EXPECT_EQ(translationLanguagePairFromJson(toJson(value)), value)
            << toRaw(language).toStdString();
    }
}

TEST(TranslationLanguagePairTest, Decoding) {
    struct Case {
        const char* name;
        const char* json;
        std::optional<TranslationLanguagePair> expected; // none: a decoding error
    };
    const auto follow = TranslationPairLanguage::followSpeechLanguage();
    const auto spanish = TranslationPairLanguage::explicitLanguage(TranslationLanguage::spanish);
    // The kind decides whether "language" is read. Under followSpeechLanguage the unknown "fr" is
    // ignored, while under explicit it is an error, and so is a null or absent language. Unknown
    // top-level members are ignored. Kinds are matched exactly, so "Explicit" fails, and neither
    // side may take the other's shape: A cannot be a bare string, nor B an object.
    const std::vector<Case> cases = {
        {"follow", R"({"languageA":{"kind":"followSpeechLanguage"},"languageB":"ja"})",
         pair(follow, TranslationLanguage::japanese)},
        {"follow ignores a language member",
         R"({"languageA":{"kind":"followSpeechLanguage","language":"fr"},"languageB":"ja"})",
         pair(follow, TranslationLanguage::japanese)},
        {"explicit", R"({"languageA":{"kind":"explicit","language":"es"},"languageB":"en"})",
         pair(spanish, TranslationLanguage::english)},
        {"extra top-level member",
         R"({"languageA":{"kind":"explicit","language":"es"},"languageB":"en","x":1})",
         pair(spanish, TranslationLanguage::english)},
        {"explicit without language", R"({"languageA":{"kind":"explicit"},"languageB":"en"})",
         std::nullopt},
        {"explicit with null language",
         R"({"languageA":{"kind":"explicit","language":null},"languageB":"en"})", std::nullopt},
        {"unknown language",
         R"({"languageA":{"kind":"explicit","language":"fr"},"languageB":"en"})", std::nullopt},
        {"kind in other letter case",
         R"({"languageA":{"kind":"Explicit","language":"es"},"languageB":"en"})", std::nullopt},
        {"missing kind", R"({"languageA":{"language":"es"},"languageB":"en"})", std::nullopt},
        {"kind not a string", R"({"languageA":{"kind":1},"languageB":"en"})", std::nullopt},
        {"languageA as a bare string", R"({"languageA":"es","languageB":"en"})", std::nullopt},
        {"missing languageB", R"({"languageA":{"kind":"followSpeechLanguage"}})", std::nullopt},
        {"languageB as an object",
         R"({"languageA":{"kind":"followSpeechLanguage"},"languageB":{"kind":"explicit"}})",
         std::nullopt},
        {"not an object", R"([{"kind":"followSpeechLanguage"},"en"])", std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case has one of two outcomes: an equal pair or a DecodingError. An exception of
        // another type fails the test too.
        if (c.expected) {
            EXPECT_EQ(translationLanguagePairFromJson(parse(c.json)), *c.expected) << c.name;
        } else {
            EXPECT_THROW(translationLanguagePairFromJson(parse(c.json)), DecodingError) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
