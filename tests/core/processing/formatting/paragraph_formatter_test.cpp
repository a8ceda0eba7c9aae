/*
 * Checks how long unbroken text is divided into paragraphs at sentence ends. The formatter inserts
 * blank lines between groups of sentences and leaves the characters themselves alone, while a
 * separate splitter decides where a sentence ends. The tests first look at the grouping, then at
 * texts that must come back unchanged, and last at the splitter around brackets and closing marks.
 */
#include "core/processing/formatting/paragraph_formatter.h"

#include "core/text/text_measure.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A Japanese sentence of exactly `characters` characters ending in 。.
QString sentence(int characters, QChar filler = u'あ') {
    // The full stop is one of the counted characters, so 40 means 39 fillers and the stop.
    return QString(characters - 1, filler) + QStringLiteral("。");
}

QStringList paragraphsOf(const QString& text) {
    // Text that was left unbroken comes back as a list of one.
    return ParagraphFormatter::paragraphed(text).split(QStringLiteral("\n\n"));
}

TEST(ParagraphFormatterTest, GroupsSentencesIntoParagraphsWithoutChangingText) {
    const QString four = sentence(40) + sentence(40) + sentence(35) + sentence(35);
    ASSERT_EQ(text::characterCount(four), 150);
    EXPECT_EQ(paragraphsOf(four),
              (QStringList{sentence(40) + sentence(40), sentence(35) + sentence(35)}));

    QString seven;
    for (int i = 0; i < 7; ++i) {
        // A different kana for each sentence keeps them distinguishable.
        seven += sentence(20, QChar(u'か' + i));
    }
    const QStringList paragraphs = paragraphsOf(seven);
    ASSERT_EQ(paragraphs.size(), 3);
    // Seven sentences do not divide evenly by three, and the extra one goes to the first
    // paragraph: 3 + 2 + 2.
    EXPECT_EQ(ParagraphFormatter::splitIntoSentences(paragraphs[0]).size(), 3);
    EXPECT_EQ(ParagraphFormatter::splitIntoSentences(paragraphs[1]).size(), 2);
    EXPECT_EQ(ParagraphFormatter::splitIntoSentences(paragraphs[2]).size(), 2);

    const QString english =
        QStringLiteral("Is this the first one? Yes! Then the second. ").repeated(4);
    const QString formatted = ParagraphFormatter::paragraphed(english);
    EXPECT_NE(formatted, english);
    EXPECT_TRUE(formatted.split(QStringLiteral("\n\n"))[1].startsWith(u' '))
        << "the space after a sentence end stays at the start of the next paragraph";
    // Taking the inserted breaks out again must give back the input, spaces included.
    EXPECT_EQ(QString(formatted).remove(QStringLiteral("\n\n")), english);
}

TEST(ParagraphFormatterTest, LeavesShortStructuredOrUnpunctuatedTextAlone) {
    struct Case {
        const char* name;
        QString text;
    };
    // Four sentences, 25 + 25 + 25 + 24, so the count of sentences is sufficient and the length
    // alone prevents a break.
    const QString ninetyNine = sentence(25) + sentence(25) + sentence(25) + sentence(24);
    ASSERT_EQ(text::characterCount(ninetyNine), 99);
    // Each text fails one condition. The three long sentences reach 150 characters but are too
    // few, and the unclosed bracket hides the later sentence ends, leaving two pieces. Ten English
    // sentences make 200 characters, yet ASCII full stops give no place to break.
    const std::vector<Case> cases = {
        {"99 characters", ninetyNine},
        {"a line feed anywhere",
         sentence(40) + sentence(40) + QStringLiteral("\n") + sentence(40) + sentence(40)},
        {"English with only full stops", QStringLiteral("This is a sentence. ").repeated(10)},
        {"three sentences", sentence(50) + sentence(50) + sentence(50)},
        {"an opening bracket never closed",
         sentence(30) + QStringLiteral("「") + sentence(30) + sentence(30) + sentence(30)},
        {"empty", QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParagraphFormatter::paragraphed(c.text), c.text) << c.name;
    }
}

TEST(ParagraphFormatterTest, SplitsSentencesAroundBracketsAndClosers) {
    struct Case {
        const char* name;
        QString text;
        QStringList expected;
    };
    // A terminator inside brackets does not end the sentence, even when the bracket closes right
    // after it. A closing mark with no opener is pulled into the sentence it follows. The pieces
    // joined together give the input again, so leading spaces and an unterminated tail are kept.
    const std::vector<Case> cases = {
        {"terminator inside corner brackets",
         QStringLiteral("彼は「はい。」と言った。次です。"),
         {QStringLiteral("彼は「はい。」と言った。"), QStringLiteral("次です。")}},
        {"terminator inside parentheses",
         QStringLiteral("注（重要！）です。次。"),
         {QStringLiteral("注（重要！）です。"), QStringLiteral("次。")}},
        {"closer after the terminator belongs to it",
         QStringLiteral("「行く。」次。"),
         {QStringLiteral("「行く。」次。")}},
        {"closing quote after a terminator",
         QStringLiteral("行く。」次。"),
         {QStringLiteral("行く。」"), QStringLiteral("次。")}},
        {"?! ends one sentence",
         QStringLiteral("Really?! Yes."),
         {QStringLiteral("Really?!"), QStringLiteral(" Yes.")}},
        {"unclosed bracket stops splitting",
         QStringLiteral("a。(b。c。"),
         {QStringLiteral("a。"), QStringLiteral("(b。c。")}},
        {"trailing text without a terminator",
         QStringLiteral("a。b"),
         {QStringLiteral("a。"), QStringLiteral("b")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParagraphFormatter::splitIntoSentences(c.text), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
