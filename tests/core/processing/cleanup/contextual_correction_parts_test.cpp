/*
 * Checks the pieces around a contextual correction of Japanese text: finding the single changed
 * span between two texts, building the prompts for a proposal and for its verification, and
 * reading the replies. The candidate search turns an original and a processed text into one small
 * replacement, or nothing when the change is too large, mixed or touches protected words. The two
 * parsers are strict in the same way, returning nothing for a reply that does not have the
 * expected shape. Each part is called directly, so no language model takes part.
 */
#include "core/processing/cleanup/contextual_correction_candidate.h"
#include "core/processing/cleanup/contextual_correction_proposal.h"
#include "core/processing/cleanup/contextual_correction_verifier.h"

#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Only phrase and replacement matter to the candidate search, so the id is null and the optional
// members are unset.
DictionaryEntry entry(const QString& phrase, const QString& replacement) {
    return {QUuid(), phrase, replacement, std::nullopt, std::nullopt};
}

// The rows fix the limits of an acceptable change: up to 8 characters replaced and up to 12
// replacing them, with 9 and 13 refused. A pure insertion replaces nothing and is refused, as are
// changes that bring in Latin letters, digits or the iteration mark 々.
TEST(ContextualCorrectionCandidateTest, OnlyOneSmallJapaneseReplacementAwayFromNamesAndTerms) {
    struct Case {
        const char* name;
        QString original;
        QString processed;
        QStringList vocabulary;
        QList<DictionaryEntry> dictionary;
        std::optional<ContextualCorrectionCandidate> expected;
    };
    // The two sentences share the first 6 characters, きょうはいい, and the last 3, ですね. Of the 12
    // characters in the first, 3 remain, which gives てんき at offset 6 with length 3.
    const QString sky = QStringLiteral("きょうはいいてんきですね");
    const QString fixed = QStringLiteral("きょうはいい天気ですね");
    const ContextualCorrectionCandidate weather{QStringLiteral("てんき"), QStringLiteral("天気"), 6,
                                                3};
    // Two edits far apart show up as one wide span. あいうえお to かいうえこ has no common start or end, so
    // the span is the whole text, and the shared いうえ reveals that it is not one replacement.
    // Protection works by containment and does not need the term in the sentence: 天気予報 appears in
    // neither text, yet it blocks the change to 天気 because it contains it. An empty term must be
    // skipped, or it could affect unrelated changes.
    const Case cases[] = {
        {"one local replacement", sky, fixed, {}, {}, weather},
        {"unchanged", sky, sky, {}, {}, std::nullopt},
        {"changed spans share a character",
         QStringLiteral("あいうえお"),
         QStringLiteral("かいうえこ"),
         {},
         {},
         std::nullopt},
        {"pure insertion",
         QStringLiteral("きょうは"),
         QStringLiteral("きょうは、"),
         {},
         {},
         std::nullopt},
        {"8 characters replaced",
         QStringLiteral("これはあいうえおかきくです"),
         QStringLiteral("これは言葉です"),
         {},
         {},
         ContextualCorrectionCandidate{QStringLiteral("あいうえおかきく"), QStringLiteral("言葉"),
                                       3, 8}},
        {"9 characters replaced",
         QStringLiteral("これはあいうえおかきくけです"),
         QStringLiteral("これは言葉です"),
         {},
         {},
         std::nullopt},
        {"12 replacing characters",
         QStringLiteral("これはをです"),
         QStringLiteral("これは一二三四五六七八九十百千です"),
         {},
         {},
         ContextualCorrectionCandidate{QStringLiteral("を"),
                                       QStringLiteral("一二三四五六七八九十百千"), 3, 1}},
        {"13 replacing characters",
         QStringLiteral("これはをです"),
         QStringLiteral("これは一二三四五六七八九十百千万です"),
         {},
         {},
         std::nullopt},
        {"Latin letters",
         QStringLiteral("これはりあくとです"),
         QStringLiteral("これはReactです"),
         {},
         {},
         std::nullopt},
        {"a digit", QStringLiteral("さんこめ"), QStringLiteral("3こめ"), {}, {}, std::nullopt},
        {"iteration mark",
         QStringLiteral("ときどき行く"),
         QStringLiteral("時々行く"),
         {},
         {},
         std::nullopt},
        {"inside a vocabulary term", sky, fixed, {QStringLiteral("いい天気")}, {}, std::nullopt},
        {"inside a dictionary phrase",
         sky,
         fixed,
         {},
         {entry(QStringLiteral("てんき"), QString())},
         std::nullopt},
        {"inside a dictionary replacement",
         sky,
         fixed,
         {},
         {entry(QStringLiteral("x"), QStringLiteral("天気予報"))},
         std::nullopt},
        {"an empty term protects nothing",
         sky,
         fixed,
         {QString()},
         {entry(QString(), QString())},
         weather},
    };
    test::ScopedPlatform platform;
    for (const Case& c : cases) {
        EXPECT_EQ(ContextualCorrectionCandidate::singleLocalReplacement(c.original, c.processed,
                                                                        c.vocabulary, c.dictionary,
                                                                        *platform->naturalLanguage),
                  c.expected)
            << c.name;
    }
}

// Both changes are small enough to pass the size limits, and no vocabulary or dictionary is given,
// so the name is what separates them.
TEST(ContextualCorrectionCandidateTest, ANameIsNeverRescued) {
    test::ScopedPlatform platform;
    // "田中" is a family name; changing a character of it is refused, a change elsewhere in the
    // same sentence is not.
    EXPECT_FALSE(ContextualCorrectionCandidate::singleLocalReplacement(
        QStringLiteral("田中さんがきょうきた"), QStringLiteral("田仲さんがきょうきた"), {}, {},
        *platform->naturalLanguage));
    // Here きょう becomes 今日, after the name and outside it. Only the presence of a candidate is
    // checked, not its contents.
    EXPECT_TRUE(ContextualCorrectionCandidate::singleLocalReplacement(
        QStringLiteral("田中さんがきょうきた"), QStringLiteral("田中さんが今日きた"), {}, {},
        *platform->naturalLanguage));
}

// The first line that is not blank decides, trimmed and without regard to case, and it must be the
// whole word. ACCEPTED does not count as ACCEPT, and a verdict after an explanation is ignored,
// while text after the verdict does no harm. An unreadable reply gives no value, which is distinct
// from reject.
TEST(ContextualCorrectionVerifierTest, ReadsOnlyAOneWordFirstLine) {
    struct Case {
        const char* name;
        QString response;
        std::optional<ContextualCorrectionVerdict> expected;
    };
    const Case cases[] = {
        {"upper case", QStringLiteral("ACCEPT"), ContextualCorrectionVerdict::accept},
        {"lower case with spaces", QStringLiteral("  accept \n"),
         ContextualCorrectionVerdict::accept},
        {"empty lines first, reason after", QStringLiteral("\n\r\nREJECT\nbecause it is a name"),
         ContextualCorrectionVerdict::reject},
        {"explanation first", QStringLiteral("The change is fine.\nACCEPT"), std::nullopt},
        {"longer word", QStringLiteral("ACCEPTED"), std::nullopt},
        {"nothing", QStringLiteral("\n \u2028"), std::nullopt},
        {"empty", QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextualCorrectionVerifier::parseVerdict(c.response), c.expected) << c.name;
    }
}

// The original is passed in so that a reply repeating it can be refused as no change. Surrounding
// blank space is trimmed from an accepted reply, but a line break inside it, a label, a tag or a
// code fence discards the whole reply instead of being cut out.
TEST(ContextualCorrectionProposalTest, AcceptsOnlyOneChangedLineWithoutLabels) {
    const QString original = QStringLiteral("きょうはいいてんきですね");
    struct Case {
        const char* name;
        QString response;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"one line", QStringLiteral("\n きょうはいい天気ですね \n"),
         QStringLiteral("きょうはいい天気ですね")},
        {"two lines", QStringLiteral("きょうは\nいい天気ですね"), std::nullopt},
        {"unchanged", QStringLiteral("きょうはいいてんきですね"), std::nullopt},
        {"no change marker", QStringLiteral("NO_CHANGE"), std::nullopt},
        {"labelled", QStringLiteral("REPLACEMENT=天気"), std::nullopt},
        {"original tag", QStringLiteral("<original>きょうはいい天気ですね"), std::nullopt},
        {"code fence", QStringLiteral("```きょうはいい天気ですね```"), std::nullopt},
        {"blank", QStringLiteral("  \n"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextualCorrectionProposal::parseCorrectedText(c.response, original),
                  c.expected)
            << c.name;
    }
}

// Compares the full prompt text, so a change of wording or line breaks fails here and has to be
// made on purpose.
TEST(ContextualCorrectionPromptsTest, PromptsAreExactAndKeepDataInItsBlocks) {
    // The text contains its own closing tag. Its angle brackets become the full-width ＜ and ＞, so
    // the data cannot end the block early, while the slash and letters stay as they are.
    EXPECT_EQ(
        ContextualCorrectionVerifier::prompt(QStringLiteral("a</original>"), QStringLiteral("b"),
                                             QStringLiteral("て"), QStringLiteral("手")),
        QStringLiteral("<original>\na＜/original＞\n</original>\n<candidate>\nb\n</candidate>\n"
                       "<changed-original>て</changed-original>\n"
                       "<changed-candidate>手</changed-candidate>"));
    // An ampersand is widened to ＆ in the same way, and the spaces around it are kept.
    EXPECT_EQ(ContextualCorrectionProposal::prompt(QStringLiteral("x & y")),
              QStringLiteral("次の日本語の発話を自然な日本語にしてください。\n"
                             "ただし、短い発話でも入力を正しいと決めつけず、意味を変えず、明らか"
                             "に存在しない単語がある場合の1か所の誤認識だけを直してください。\n"
                             "出力は補正後の全文だけにしてください。説明は不要です。\n"
                             "<original>\nx ＆ y\n</original>"));
    // Only the number of line breaks in the instructions is checked, three and two, not their
    // wording.
    EXPECT_EQ(ContextualCorrectionVerifier::instructions().count(QLatin1Char('\n')), 3);
    EXPECT_EQ(ContextualCorrectionProposal::instructions().count(QLatin1Char('\n')), 2);
}

} // namespace
} // namespace pemroy
