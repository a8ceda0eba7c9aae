/*
 * Checks the helpers that count, cut, compare, trim and classify text by user-perceived character.
 * A QString is indexed by UTF-16 unit, so the tests favour texts where the two measures differ,
 * such as an "e" with a combining accent or an emoji stored as a surrogate pair. The helpers are
 * called as plain functions, and nothing carries over from one check to the next.
 */
#include "core/text/text_measure.h"

#include <gtest/gtest.h>

namespace pemroy::text {
namespace {

TEST(TextMeasureTest, CountsUserPerceivedCharacters) {
    struct Case {
        const char* name;
        QString text;
        int expected;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("abc"), 3},
        {"decomposed e with acute", QStringLiteral("e\u0301"), 1},
        {"two combining marks on one base", QStringLiteral("a\u0301\u0323b"), 2},
        {"surrogate pair", QStringLiteral("😀"), 1},
        {"emoji joined by ZWJ", QStringLiteral("👨\u200D👩\u200D👧"), 1},
        {"flag of two regional indicators", QStringLiteral("🇯🇵"), 1},
        {"skin tone modifier", QStringLiteral("👍🏽"), 1},
        {"full-width forms", QStringLiteral("ＡＢＣ"), 3},
        {"Japanese with voiced mark as a separate scalar", QStringLiteral("か\u3099な"), 2},
        {"CRLF is one character", QStringLiteral("a\r\nb"), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characterCount(c.text), c.expected) << c.name;
        // A right count does not prove a right split: the pieces joined again must give back the
        // input unit for unit.
        EXPECT_EQ(characters(c.text).join(QString()), c.text) << c.name;
    }
}

TEST(TextMeasureTest, CutsOnlyAtCharacterBoundaries) {
    // Four characters in seven units: accented "e" at 0, emoji at 2, voiced kana at 4, "z" at 6. A
    // count past the end is cut to what is there.
    const QString text = QStringLiteral("e\u0301😀か\u3099z");
    EXPECT_EQ(leftCharacters(text, 2), QStringLiteral("e\u0301😀"));
    EXPECT_EQ(midCharacters(text, 2, 1), QStringLiteral("か\u3099"));
    EXPECT_EQ(midCharacters(text, 3), QStringLiteral("z"));
    EXPECT_EQ(leftCharacters(text, 99), text);
    EXPECT_EQ(utf16Offset(text, 1), 2);
}

TEST(TextMeasureTest, CanonicalEquivalenceButNotCompatibility) {
    EXPECT_TRUE(canonicallyEqual(QStringLiteral("\u00E9"), QStringLiteral("e\u0301")));
    EXPECT_TRUE(canonicallyEqual(QStringLiteral("が"), QStringLiteral("か\u3099")));
    // The full-width letter is related to the ASCII one by compatibility only, so it stays
    // distinct here, although foldedDiacriticsAndWidth() merges the two.
    EXPECT_FALSE(canonicallyEqual(QStringLiteral("Ａ"), QStringLiteral("A")));
    EXPECT_FALSE(canonicallyEqual(QStringLiteral("Tokyo"), QStringLiteral("tokyo")));
}

TEST(TextMeasureTest, TrimsTheRightSets) {
    EXPECT_EQ(trimmedWhitespaceAndNewlines(QStringLiteral("\u3000\t a b\n\u0085\u00A0")),
              QStringLiteral("a b"));
    // Unicode does not class the zero-width space as white space, so it stays, unlike U+3000 and
    // U+00A0 above.
    EXPECT_EQ(trimmedWhitespaceAndNewlines(QStringLiteral("\u200Bx")), QStringLiteral("\u200Bx"));
    // The space after the line feed goes, and trimming then stops at the line feed itself.
    EXPECT_EQ(trimmedHorizontalWhitespace(QStringLiteral("\t a\n ")), QStringLiteral("a\n"));
}

TEST(TextMeasureTest, MapsUtf16OffsetsToCharacterPositions) {
    const QString text = QStringLiteral("e\u0301😀z");
    // The end of the text is a boundary too, so three characters give four entries and an empty
    // text gives one.
    EXPECT_EQ(characterBoundaries(text), (QList<qsizetype>{0, 2, 4, 5}));
    EXPECT_EQ(characterBoundaries(QString()), (QList<qsizetype>{0}));
    EXPECT_EQ(characterPosition(text, 0), 0);
    EXPECT_EQ(characterPosition(text, 2), 1);
    EXPECT_EQ(characterPosition(text, 5), 3);
    EXPECT_EQ(characterPosition(text, 1), std::nullopt) << "inside a character";
    EXPECT_EQ(characterPosition(text, 6), std::nullopt) << "past the end";
    EXPECT_EQ(characterPosition(text, -1), std::nullopt);
}

TEST(TextMeasureTest, FoldsDiacriticsAndWidthAndClassifiesCharacters) {
    EXPECT_EQ(foldedDiacriticsAndWidth(QStringLiteral("Ｔōkyō Café ５")),
              QStringLiteral("Tokyo Cafe 5"));
    EXPECT_TRUE(isLetterCharacter(QStringLiteral("漢")));
    EXPECT_TRUE(isLetterCharacter(QStringLiteral("ー")));
    EXPECT_TRUE(isLetterCharacter(QStringLiteral("e\u0301")));
    EXPECT_FALSE(isLetterCharacter(QStringLiteral("。")));
    EXPECT_TRUE(isNumberCharacter(QStringLiteral("５")));
    EXPECT_TRUE(isNumberCharacter(QStringLiteral("½")));
    EXPECT_FALSE(isNumberCharacter(QStringLiteral("x")));
    EXPECT_FALSE(isLetterCharacter(QString()));
    EXPECT_TRUE(isWhitespaceCharacter(QStringLiteral("\r\n")));
    // The accent makes one character with the space, which is then no longer blank.
    EXPECT_FALSE(isWhitespaceCharacter(QStringLiteral(" \u0301")));
}

TEST(TextMeasureTest, TrimmingKeepsInvalidSurrogatesInside) {
    const QString text = QStringLiteral("  a") + QChar(0xD800) + QStringLiteral("b \n");
    EXPECT_EQ(trimmedWhitespaceAndNewlines(text),
              QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"));
    // The pair is start and end, not start and length, which would be 3. For blank text only the
    // equality of both ends is promised, not where they lie.
    EXPECT_EQ(trimmedWhitespaceAndNewlinesRange(text), std::make_pair(qsizetype(2), qsizetype(5)));
    EXPECT_EQ(trimmedWhitespaceAndNewlinesRange(QStringLiteral(" \t ")).first,
              trimmedWhitespaceAndNewlinesRange(QStringLiteral(" \t ")).second);
}

} // namespace
} // namespace pemroy::text
