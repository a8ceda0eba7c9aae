/*
 * Checks which spaces the normaliser removes from Japanese text, and that its tracked form can
 * point the kept characters back to the input. A table of inputs goes through both the plain and
 * the tracked call, which must agree on the text. Two further tests cover the locales where
 * nothing may change and a set of offsets spelled out by hand.
 */
#include "core/processing/correction/japanese_surface_normalizer.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(JapaneseSurfaceNormalizerTest, DropsSpaceRunsThatTouchJapanese) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
    };
    // A run of spaces goes when Japanese stands on one side and other text on the far side; a tab
    // or line break inside the run keeps the whole run. The ideographic full stop counts as
    // Japanese here, while the ideographic comma before Latin does not.
    const std::vector<Case> cases = {
        {"kana then kanji", QStringLiteral("ひらがな 漢字"), QStringLiteral("ひらがな漢字")},
        {"ideographic space between kanji", QStringLiteral("東京\u3000大阪"),
         QStringLiteral("東京大阪")},
        {"no-break space between kanji", QStringLiteral("東京\u00A0大阪"),
         QStringLiteral("東京大阪")},
        {"Latin word then hiragana", QStringLiteral("React です"), QStringLiteral("Reactです")},
        {"hiragana then Latin word", QStringLiteral("これは React"), QStringLiteral("これはReact")},
        {"between two English words it stays", QStringLiteral("これは React Native です"),
         QStringLiteral("これはReact Nativeです")},
        {"after the ideographic full stop", QStringLiteral("です。 Next"),
         QStringLiteral("です。Next")},
        {"after the ideographic comma before Latin it stays", QStringLiteral("はい、 React"),
         QStringLiteral("はい、 React")},
        {"tab between kanji stays", QStringLiteral("東京\t大阪"), QStringLiteral("東京\t大阪")},
        {"line break between kanji stays", QStringLiteral("東京\n大阪"),
         QStringLiteral("東京\n大阪")},
        {"a run with a line break stays whole", QStringLiteral("東京 \n 大阪"),
         QStringLiteral("東京 \n 大阪")},
        {"a run with a tab stays whole", QStringLiteral("東京 \t 大阪"),
         QStringLiteral("東京 \t 大阪")},
        {"several spaces go as one run", QStringLiteral("東京   大阪"), QStringLiteral("東京大阪")},
        {"leading and trailing spaces stay", QStringLiteral(" 東京 "), QStringLiteral(" 東京 ")},
        {"only spaces", QStringLiteral("   "), QStringLiteral("   ")},
        {"empty", QString(), QString()},
        {"lone surrogate next to a dropped run", QStringLiteral("東京 ") + QChar(0xD800),
         QStringLiteral("東京") + QChar(0xD800)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JapaneseSurfaceNormalizer::normalize(c.text, SpeechRecognitionLocale::japanese),
                  c.expected)
            << c.name;
        const auto tracked =
            JapaneseSurfaceNormalizer::normalizeTracked(c.text, SpeechRecognitionLocale::japanese);
        EXPECT_EQ(tracked.text, c.expected) << c.name;
        // The loop below indexes the offsets by output position, so a size mismatch has to end the
        // test first.
        ASSERT_EQ(tracked.sourceOffsets.size(), tracked.text.size()) << c.name;
        for (qsizetype i = 0; i < tracked.text.size(); ++i) {
            EXPECT_EQ(c.text[tracked.sourceOffsets[i]], tracked.text[i]) << c.name;
        }
    }
}

TEST(JapaneseSurfaceNormalizerTest, LeavesEveryOtherLanguageAlone) {
    // Holds runs that the Japanese locale would drop, so a locale that normalises by mistake shows
    // up.
    const QString text = QStringLiteral("東京 大阪 と React です。 ");
    for (const SpeechRecognitionLocale locale : allSpeechRecognitionLocales()) {
        if (locale == SpeechRecognitionLocale::japanese) {
            continue;
        }
        EXPECT_EQ(JapaneseSurfaceNormalizer::normalize(text, locale), text)
            << qPrintable(toRaw(locale));
    }
}

TEST(JapaneseSurfaceNormalizerTest, RemembersWhereKeptTextCameFrom) {
    const auto tracked = JapaneseSurfaceNormalizer::normalizeTracked(
        QStringLiteral("a 東京 b"), SpeechRecognitionLocale::japanese);
    EXPECT_EQ(tracked.text, QStringLiteral("a東京b"));
    // The spaces at 1 and 4 are gone, so the b at output index 4 maps to input index 5.
    EXPECT_EQ(tracked.sourceOffsets, (QList<qsizetype>{0, 2, 3, 5}));
}

} // namespace
} // namespace pemroy
