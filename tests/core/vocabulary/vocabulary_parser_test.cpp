/*
 * Checks how a vocabulary parser cleans one term, filters a list of terms and splits free text
 * into terms. Most tests are tables of inputs and expected lists, and a row's name is printed when
 * its check fails. Tests that look at the log create a ScopedPlatform before they call the parser,
 * then pick the parser's messages out of its log store by a marker, so that both the returned list
 * and the messages are compared exactly. Two tests use very long input to show that the outcome
 * does not depend on length and that a huge term costs little processor time.
 */
#include "core/vocabulary/vocabulary_parser.h"
#include "support/scoped_platform.h"

#include <ctime>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Messages this component logged, without time stamp and level.
QStringList parserLogMessages(const test::ScopedPlatform& platform) {
    // The marker is looked for anywhere in the line and cut off together with whatever stands
    // before it. A line with another level or component has no match and is skipped.
    const QString marker = QStringLiteral("[error] org.pemroy.Pemroy/VocabularyParser: ");
    QStringList messages;
    for (const QString& line : platform->logStore->recentLines(100)) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0) {
            messages.append(line.mid(at + marker.size()));
        }
    }
    return messages;
}

// Numbers start at 0, so numberedTerms(100) is exactly the first 100 entries of
// numberedTerms(101); the cut to 100 is checked that way.
QStringList numberedTerms(int count) {
    QStringList terms;
    for (int i = 0; i < count; ++i) {
        terms.append(QStringLiteral("term%1").arg(i));
    }
    return terms;
}

TEST(VocabularyParserTest, NormalizesWhitespace) {
    struct Case {
        const char* name;
        QString term;
        QString expected;
    };
    // A run of white space gives one space, so the two characters of \r\n do not give two, and a
    // term of nothing but spaces gives an empty string.
    const std::vector<Case> cases = {
        {"spaces at the ends, tab and ideographic space inside",
         QStringLiteral("  foo\tbar\u3000baz  "), QStringLiteral("foo bar baz")},
        {"spaces only", QStringLiteral("   \u00A0 "), QString()},
        {"line breaks of every kind", QStringLiteral("a\r\nb\u2028c\u2029d\u0085e"),
         QStringLiteral("a b c d e")},
        {"control character becomes a space", QStringLiteral("a\u0007b"), QStringLiteral("a b")},
        {"no-break and thin spaces", QStringLiteral("a\u00A0\u2009b"), QStringLiteral("a b")},
        {"format characters stay", QStringLiteral("a\u200Bb"), QStringLiteral("a\u200Bb")},
        {"untouched term", QStringLiteral("東京タワー"), QStringLiteral("東京タワー")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyParser::normalize(c.term), c.expected) << c.name;
    }
}

TEST(VocabularyParserTest, SanitizesListsAndLogsWhatItDrops) {
    // These two terms lie on either side of the length limit: 50 characters stay, 51 are dropped.
    const QString fifty = QString(50, QLatin1Char('a'));
    const QString fiftyOneKana = QString(51, QChar(0x3042));
    struct Case {
        const char* name;
        QStringList terms;
        qsizetype maxCount;
        QStringList expected;
        QStringList logged;
    };
    // In the row on user-perceived characters, か and the combining mark U+3099 are two UTF-16
    // units but one character, so a term of 100 units still fits the limit of 50. In the row on
    // repeats, term0, term1, term0, term1 with a limit of 2 logs nothing, which holds only if
    // repeats are removed before the terms are counted.
    const std::vector<Case> cases = {
        {"case-sensitive, first wins, normalised before comparing",
         {"Tokyo", "tokyo", "Tokyo "},
         100,
         {"Tokyo", "tokyo"},
         {}},
        {"canonically equivalent terms are one term",
         {QStringLiteral("caf\u00E9"), QStringLiteral("cafe\u0301")},
         100,
         {QStringLiteral("caf\u00E9")},
         {}},
        {"empty and blank terms dropped silently", {"", "  ", "\n", "x"}, 100, {"x"}, {}},
        {"exactly 50 characters kept", {fifty}, 100, {fifty}, {}},
        {"51 characters dropped and logged",
         {fiftyOneKana, "ok"},
         100,
         {"ok"},
         {QStringLiteral("Term longer than 50 characters left out: \"<private>...\"")}},
        {"50 characters counted as user-perceived characters",
         {QString(50, QChar(0x304B)).replace(QChar(0x304B), QStringLiteral("か\u3099"))},
         100,
         {QString(50, QChar(0x304B)).replace(QChar(0x304B), QStringLiteral("か\u3099"))},
         {}},
        {"101 terms cut to 100",
         numberedTerms(101),
         100,
         numberedTerms(100),
         {QStringLiteral("Term list longer than 100 terms cut to its first 100 (of 101)")}},
        {"repeats do not count towards the cut",
         numberedTerms(2) + numberedTerms(2),
         2,
         numberedTerms(2),
         {}},
        {"empty list with count 0", {}, 0, {}, {}},
        {"one term with count 0",
         {"x"},
         0,
         {},
         {QStringLiteral("Term list longer than 0 terms cut to its first 0 (of 1)")}},
    };
    for (const Case& c : cases) {
        // A platform for each case keeps messages logged by earlier rows out of the exact
        // comparison.
        test::ScopedPlatform platform;
        EXPECT_EQ(VocabularyParser::sanitize(c.terms, c.maxCount), c.expected) << c.name;
        EXPECT_EQ(parserLogMessages(platform), c.logged) << c.name;
    }
}

// Lists as long as a file can make them keep the first form of each term, in order, and count
// every repeat once, however it is written.
TEST(VocabularyParserTest, SanitizesALongListAsAShortOne) {
    test::ScopedPlatform platform;
    constexpr int kCount = 20'000;
    QStringList terms;
    QStringList expected;
    for (int i = 0; i < kCount; ++i) {
        expected.append(QStringLiteral("caf\u00E9 %1").arg(i));
    }
    terms = expected;
    // With the first part this makes 60,000 entries for 20,000 terms. The repeats run backwards,
    // so a result built from the later forms would come out in the wrong order, and they are
    // partly decomposed and padded, so plain string comparison would not find them.
    for (int i = kCount - 1; i >= 0; --i) {
        terms.append(QStringLiteral("  cafe\u0301 \t %1 ").arg(i));
        terms.append(expected[i]);
    }
    EXPECT_EQ(VocabularyParser::sanitize(terms, kCount), expected);
    EXPECT_EQ(parserLogMessages(platform), QStringList());
    // The call above logged nothing, so the one message expected here comes from this call. It
    // gives 20000, the number of distinct terms, not the 60,000 entries passed in.
    EXPECT_EQ(VocabularyParser::sanitize(terms, 100), expected.first(100));
    EXPECT_EQ(parserLogMessages(platform),
              QStringList{QStringLiteral(
                  "Term list longer than 100 terms cut to its first 100 (of 20000)")});
}

// A term of millions of characters is dropped at the cost of reading it once: work for each of
// its characters (an allocation, a pass of the grapheme rules) would take seconds here.
TEST(VocabularyParserTest, DropsAHugeTermWithoutWorkPerCharacter) {
    test::ScopedPlatform platform;
    const QString huge(20'000'000, QLatin1Char('x'));
    // std::clock counts the processor time of this process, so time spent waiting while other
    // programs run does not add to the result.
    const std::clock_t start = std::clock();
    EXPECT_EQ(VocabularyParser::sanitize({huge, "ok"}, 100), QStringList{"ok"});
    const double elapsed_s = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(elapsed_s, 0.5);
    EXPECT_EQ(
        parserLogMessages(platform),
        QStringList{QStringLiteral("Term longer than 50 characters left out: \"<private>...\"")});
}

TEST(VocabularyParserTest, ParsesFreeText) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    // Line breaks separate terms here, although normalize turns them into spaces within a term.
    // The text must therefore be split before its pieces are normalised, or "a\rb" would come out
    // as the single term "a b".
    const std::vector<Case> cases = {
        {"comma, space and line feed", QStringLiteral("foo, bar\nbaz"), {"foo", "bar", "baz"}},
        {"ideographic comma does not separate",
         QStringLiteral("foo、bar"),
         {QStringLiteral("foo、bar")}},
        {"full-width comma and semicolon do not separate",
         QStringLiteral("a，b;c"),
         {QStringLiteral("a，b;c")}},
        {"every line-break character separates",
         QStringLiteral("a\rb\u000Bc\u000Cd\u0085e\u2028f\u2029g\r\nh"),
         {"a", "b", "c", "d", "e", "f", "g", "h"}},
        {"blank pieces and repeats vanish", QStringLiteral(",, foo ,\n\n foo\t,"), {"foo"}},
        {"inner spaces kept as one",
         QStringLiteral("New   York,  Los\u3000Angeles"),
         {"New York", "Los Angeles"}},
        {"empty text", QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VocabularyParser::parse(c.text, 100), c.expected) << c.name;
    }
    // The limit applies to free text as it does to lists: the first two terms stay and "c" is cut.
    EXPECT_EQ(VocabularyParser::parse(QStringLiteral("a,b,c"), 2), (QStringList{"a", "b"}));
}

} // namespace
} // namespace pemroy
