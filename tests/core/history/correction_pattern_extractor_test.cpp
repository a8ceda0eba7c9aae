/*
 * Covers the way from corrected dictations to replacement suggestions. The extractor compares the
 * recognised text with the corrected one, takes the single stretch that differs as phrase and
 * replacement, and counts how many dictations teach the same pair in the same context. Candidates
 * that reach the minimum count are returned sorted by that count, and the filter then removes
 * pairs already dismissed or approved. The tests take one pair alone, then counting over many,
 * then the filter on hand-made candidates.
 */
#include "core/history/correction_pattern_extractor.h"
#include "core/history/correction_suggestion_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// The session id decides what counts as a separate dictation. The language and the empty optional
// field are fixed here, so the profile is the only part of the context a test can vary; its
// default puts examples in the same one.
LabeledTranscriptionExample example(const QString& sessionId, const QString& raw,
                                    const QString& corrected,
                                    const QString& profile = QStringLiteral("p")) {
    return {sessionId,
            raw,
            corrected,
            profile,
            std::nullopt,
            QStringLiteral("ja-JP"),
            SessionLabelSource::userCorrection};
}

// The one replacement a single labelled pair teaches, as "phrase -> replacement", or "none".
QString learnt(const QString& raw, const QString& corrected) {
    // A minimum of 1 lets a single dictation produce a candidate, so "none" means the pair itself
    // was refused and not that it was seen too rarely.
    const QList<CorrectionPatternCandidate> found =
        CorrectionPatternExtractor::candidates({example(QStringLiteral("s"), raw, corrected)}, 1);
    // first() must not be called on an empty list, so the empty case is answered before it.
    return found.isEmpty()
               ? QStringLiteral("none")
               : found.first().phrase + QStringLiteral(" -> ") + found.first().replacement;
}

TEST(CorrectionPatternExtractorTest, WhatOneLabelledPairTeaches) {
    // The longest phrase still accepted. The row that adds a "b" makes 65 letters and teaches
    // nothing; the brackets 「」 are the same on both sides and so stay out of the phrase.
    const QString sixtyFour(64, QLatin1Char('a'));
    struct Case {
        const char* name;
        QString raw;
        QString corrected;
        QString expected;
    };
    // The expected pairs are what remains after the shared start and end are set aside: 変数を宣言する
    // and varを宣言する share を宣言する, leaving 変数 -> var. An insertion or a deletion leaves one side
    // empty and teaches nothing. For gitlab and GitLab the shared end would begin at "ab", leaving
    // "gitl"; widening to the word gives gitlab -> GitLab. Two separate edits form one stretch
    // from the first to the last, and its replacement AIとgit is not ASCII, so it is refused.
    const std::vector<Case> cases = {
        {"kana word to an ASCII name", QStringLiteral("この関数はじぇいそんを返す"),
         QStringLiteral("この関数はJSONを返す"), QStringLiteral("じぇいそん -> JSON")},
        {"kanji word", QStringLiteral("変数を宣言する"), QStringLiteral("varを宣言する"),
         QStringLiteral("変数 -> var")},
        {"identical texts", QStringLiteral("同じ"), QStringLiteral("同じ"), QStringLiteral("none")},
        {"canonically equal texts", QStringLiteral("cafe\u0301"), QStringLiteral("caf\u00e9"),
         QStringLiteral("none")},
        {"an insertion only", QStringLiteral("hello world"), QStringLiteral("hello big world"),
         QStringLiteral("none")},
        {"a deletion only", QStringLiteral("これはテストです"), QStringLiteral("これはです"),
         QStringLiteral("none")},
        {"one-character phrase", QStringLiteral("aを使う"), QStringLiteral("abcを使う"),
         QStringLiteral("none")},
        {"two-letter phrase", QStringLiteral("あいを使う"), QStringLiteral("AIを使う"),
         QStringLiteral("あい -> AI")},
        {"64-letter phrase", QStringLiteral("「") + sixtyFour + QStringLiteral("」"),
         QStringLiteral("「xy」"), sixtyFour + QStringLiteral(" -> xy")},
        {"65-letter phrase", QStringLiteral("「") + sixtyFour + QStringLiteral("b」"),
         QStringLiteral("「xy」"), QStringLiteral("none")},
        {"phrase with a space", QStringLiteral("ゆー えす"), QStringLiteral("US"),
         QStringLiteral("none")},
        {"phrase with the ideographic comma", QStringLiteral("えー、あい"), QStringLiteral("AI"),
         QStringLiteral("none")},
        {"replacement with a plus", QStringLiteral("えーぷらすびー"), QStringLiteral("a+b"),
         QStringLiteral("えーぷらすびー -> a+b")},
        {"replacement with a hash", QStringLiteral("なんばーいち"), QStringLiteral("no#1"),
         QStringLiteral("なんばーいち -> no#1")},
        {"replacement with a dot", QStringLiteral("のーどじぇいえす"), QStringLiteral("node.js"),
         QStringLiteral("のーどじぇいえす -> node.js")},
        {"replacement with underscore and dash", QStringLiteral("まいばー"),
         QStringLiteral("my_var-2"), QStringLiteral("まいばー -> my_var-2")},
        {"two-letter replacement", QStringLiteral("えーびー"), QStringLiteral("ab"),
         QStringLiteral("えーびー -> ab")},
        {"replacement starting with a dot", QStringLiteral("どっとねっと"), QStringLiteral(".NET"),
         QStringLiteral("none")},
        {"one-letter replacement", QStringLiteral("えー"), QStringLiteral("a"),
         QStringLiteral("none")},
        {"replacement with a space", QStringLiteral("ふーばー"), QStringLiteral("foo bar"),
         QStringLiteral("none")},
        {"non-ASCII replacement", QStringLiteral("かふぇ"), QStringLiteral("café"),
         QStringLiteral("none")},
        // A stretch that ends inside an ASCII word is widened to the whole word.
        {"Latin word recased", QStringLiteral("we use gitlab daily"),
         QStringLiteral("we use GitLab daily"), QStringLiteral("gitlab -> GitLab")},
        {"Latin word recased at the start", QStringLiteral("github is down"),
         QStringLiteral("GitHub is down"), QStringLiteral("github -> GitHub")},
        {"kana and Latin mixed", QStringLiteral("ぎっとlabを使う"), QStringLiteral("GitLabを使う"),
         QStringLiteral("ぎっとlab -> GitLab")},
        {"Latin word after kana", QStringLiteral("これはjsonです"),
         QStringLiteral("これはJSONです"), QStringLiteral("json -> JSON")},
        {"two separate edits", QStringLiteral("あいとぎっと"), QStringLiteral("AIとgit"),
         QStringLiteral("none")},
        {"emoji sequences around the difference", QStringLiteral("👍🏽じぇいそん🇯🇵"),
         QStringLiteral("👍🏽JSON🇯🇵"), QStringLiteral("じぇいそん -> JSON")},
        {"canonically equal characters before the difference",
         QStringLiteral("e\u0301くべるねてす"), QStringLiteral("\u00e9Kubernetes"),
         QStringLiteral("くべるねてす -> Kubernetes")},
        {"a changed flag is no word", QStringLiteral("🇯🇵を使う"), QStringLiteral("🇺🇸を使う"),
         QStringLiteral("none")},
    };
    // The row's name is added to the failure text, since the compared strings alone often read
    // just "none".
    for (const Case& c : cases) {
        EXPECT_EQ(learnt(c.raw, c.corrected), c.expected) << c.name;
    }
}

// Candidates are grouped by phrase, replacement and context, and the count is the number of
// different session ids in a group, not the number of examples.
TEST(CorrectionPatternExtractorTest, CountsDistinctDictationsPerContextAndSortsByCount) {
    // Adds the same ending を使う to both texts, so the stretch that differs is exactly the given
    // phrase and replacement.
    const auto pair = [](const QString& id, const QString& raw, const QString& replacement,
                         const QString& profile = QStringLiteral("p")) {
        return example(id, raw + QStringLiteral("を使う"), replacement + QStringLiteral("を使う"),
                       profile);
    };
    // With a minimum of 3, git counts 5 from ids 1 to 5, although id 2 appears twice; bb and aa
    // count 3 each. Python was dictated four times, but two belong to profile A and two to B, so
    // neither group reaches 3.
    const QList<LabeledTranscriptionExample> examples = {
        pair("1", "ぎっと", "git"),
        pair("2", "ぎっと", "git"),
        pair("2", "ぎっと", "git"), // the same dictation twice counts once
        pair("3", "ぎっと", "git"),
        pair("4", "ぎっと", "git"),
        pair("5", "ぎっと", "git"),
        pair("6", "びー", "b"),
        pair("7", "びー", "bb"),
        pair("8", "びー", "bb"),
        pair("9", "びー", "bb"),
        pair("10", "えー", "aa"),
        pair("11", "えー", "aa"),
        pair("12", "えー", "aa"),
        pair("13", "ぱいそん", "Python", "A"),
        pair("14", "ぱいそん", "Python", "A"),
        pair("15", "ぱいそん", "Python", "B"),
        pair("16", "ぱいそん", "Python", "B"),
    };
    const QList<CorrectionPatternCandidate> found =
        CorrectionPatternExtractor::candidates(examples, 3);
    // Stops the test here on a wrong size, because the at() calls below would otherwise go out of
    // range.
    ASSERT_EQ(found.size(), 3);
    // Compares the complete candidate, so the context must be carried over from the examples along
    // with the count.
    EXPECT_EQ(found.at(0), (CorrectionPatternCandidate{
                               QStringLiteral("ぎっと"), QStringLiteral("git"), 5,
                               QStringLiteral("p"), std::nullopt, QStringLiteral("ja-JP")}));
    // aa and bb tie at 3. The bb examples come earlier in the input, yet aa is expected first, so
    // ties follow a fixed order and not the order of arrival.
    EXPECT_EQ(found.at(1).replacement, QStringLiteral("aa"));
    EXPECT_EQ(found.at(2).replacement, QStringLiteral("bb"));
    EXPECT_EQ(found.at(2).occurrenceCount, 3);
    // A minimum of zero or less gives no candidates, rather than letting everything through.
    EXPECT_TRUE(CorrectionPatternExtractor::candidates(examples, 0).isEmpty());
    EXPECT_TRUE(CorrectionPatternExtractor::candidates(examples, -1).isEmpty());
    // The five are git, aa, bb and Python once for each profile. The pair びー -> b is missing even
    // at 1, because a one-letter replacement is never learnt.
    EXPECT_EQ(CorrectionPatternExtractor::candidates(examples, 1).size(), 5);
}

// The two ways out use different keys: a dismissal names a candidate by the stable identifier of
// its key, while an approval is matched on phrase and replacement alone.
TEST(CorrectionSuggestionFilterTest, DropsDismissedAndApprovedPairsKeepingTheOrder) {
    const CorrectionPatternCandidate git{
        QStringLiteral("ぎっと"), QStringLiteral("git"), 5,
        QStringLiteral("p"),      std::nullopt,          QStringLiteral("ja-JP")};
    const CorrectionPatternCandidate json{
        QStringLiteral("じぇいそん"), QStringLiteral("JSON"), 4,
        QStringLiteral("p"),          std::nullopt,           QStringLiteral("ja-JP")};
    const CorrectionPatternCandidate python{
        QStringLiteral("ぱいそん"), QStringLiteral("Python"),      3,
        QStringLiteral("p"),        QStringLiteral("org.example"), QStringLiteral("ja-JP")};
    // Nothing dismissed and nothing approved must return this list unchanged and in order. Below,
    // git goes by dismissal and json by approval, which leaves python.
    const QList<CorrectionPatternCandidate> all = {git, json, python};
    EXPECT_EQ(CorrectionSuggestionFilter::suggestions(all, {}, {}), all);
    // An approved rule of another profile still covers the pair.
    EXPECT_EQ(CorrectionSuggestionFilter::suggestions(
                  all, {TermReplacement{QStringLiteral("じぇいそん"), QStringLiteral("JSON")}},
                  {git.key().stableIdentifier()}),
              QList<CorrectionPatternCandidate>{python});
}

} // namespace
} // namespace pemroy
