/*
 * Checks the spelling of kana in Latin letters against a table of exact results, and that text
 * holding anything else is refused as a whole. The answer is an optional string, so the first test
 * makes sure there is a value before reading it, while the second expects none.
 */
#include "platform/language/kana_romanizer.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(KanaRomanizerTest, RomanisesKanaInHepburn) {
    struct Case {
        const char* name;
        QString kana;
        QString expected;
    };
    // Different kana may share a spelling: ジ and ヂ both give ji. A small ッ doubles the consonant
    // after it (キッテ, kitte) but turns into t before ch (マッチャ, matcha). The mark ー puts a macron on
    // the vowel before it, and is dropped when there is none.
    const std::vector<Case> cases = {
        {"loanword with small e", QStringLiteral("ジェイソン"), QStringLiteral("jeison")},
        {"hiragana like katakana", QStringLiteral("じぇいそん"), QStringLiteral("jeison")},
        {"half-width katakana", QStringLiteral("ｼﾞｪｲｿﾝ"), QStringLiteral("jeison")},
        {"shi chi tsu fu", QStringLiteral("シチツフ"), QStringLiteral("shichitsufu")},
        {"ji and zu of both rows", QStringLiteral("ジヂズヅ"), QStringLiteral("jijizuzu")},
        {"small ya yu yo", QStringLiteral("キャシュチョリャ"), QStringLiteral("kyashuchorya")},
        {"ja ju jo", QStringLiteral("ジャジュジョ"), QStringLiteral("jajujo")},
        {"small tsu doubles", QStringLiteral("キッテ"), QStringLiteral("kitte")},
        {"small tsu before ch", QStringLiteral("マッチャ"), QStringLiteral("matcha")},
        {"small tsu at the end is silent", QStringLiteral("アッ"), QStringLiteral("a")},
        {"long vowel mark", QStringLiteral("コーヒー"), QStringLiteral("kōhī")},
        {"long vowel mark at the start", QStringLiteral("ーア"), QStringLiteral("a")},
        {"loanword pairs", QStringLiteral("ティディファウィヴァ"), QStringLiteral("tidifawiva")},
        {"wo and n", QStringLiteral("ヲン"), QStringLiteral("on")},
        {"last table entry", QStringLiteral("ヺ"), QStringLiteral("vo")},
        {"first table entry", QStringLiteral("ァ"), QStringLiteral("a")},
        {"iteration mark", QStringLiteral("いすゞ"), QStringLiteral("isusu")},
    };
    for (const Case& c : cases) {
        const std::optional<QString> romanized = KanaRomanizer::romanized(c.kana);
        ASSERT_TRUE(romanized.has_value()) << c.name;
        EXPECT_EQ(*romanized, c.expected) << c.name;
    }
}

TEST(KanaRomanizerTest, RefusesAnythingButKana) {
    // Empty text is not kana, and one other character is enough to refuse: the last letter of
    // カタカナa, the space in ア イ. The dot ・ lies in Unicode's Katakana block, so a test of the block
    // alone would let it through.
    for (const QString& text : {QString(), QStringLiteral("東京"), QStringLiteral("カタカナa"),
                                QStringLiteral("・"), QStringLiteral("ア イ")}) {
        EXPECT_FALSE(KanaRomanizer::isKana(text)) << qPrintable(text);
        EXPECT_FALSE(KanaRomanizer::romanized(text).has_value()) << qPrintable(text);
    }
}

} // namespace
} // namespace pemroy
