// Approved replacements over the real tokenizers (MeCab for text with kana, ICU otherwise).
#include "core/history/confirmed_correction_replacer.h"
#include "core/history/confirmed_correction_result_transformer.h"
#include "platform/language/mecab_natural_language.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemroy {
namespace {

// The fields are set by position, so the order must match the struct. Each call draws a new id,
// which keeps two rules in one list distinct even when their texts are alike. The phrase and
// replacement are the parts the tests vary; the optional fields stay empty.
ApprovedCorrectionRule rule(const QString& phrase, const QString& replacement) {
    return ApprovedCorrectionRule{QUuid::createUuid(),
                                  phrase,
                                  replacement,
                                  QString(),
                                  std::nullopt,
                                  QString(),
                                  QDateTime::currentDateTimeUtc()};
}

class ConfirmedCorrectionReplacerTest : public ::testing::Test {
protected:
    // Must stay declared before replacer_: members are initialised in declaration order, and the
    // replacer is constructed from this object.
    MecabNaturalLanguage naturalLanguage_;
    ConfirmedCorrectionReplacer replacer_{naturalLanguage_};
};

// Runs one rule list over one text per row and compares the whole output, so a change outside the
// matched phrase fails as well. Rows whose expected text equals the input show when a rule must be
// held back: its replacement alters a number, it holds its own phrase, or the phrase sits inside a
// longer word, link, address or path.
TEST_F(ConfirmedCorrectionReplacerTest, Cases) {
    struct Case {
        const char* name;
        // In the longest-phrase row the shorter phrase is listed first, so the expected result
        // cannot come from simply applying the rules in list order.
        QList<ApprovedCorrectionRule> rules;
        QString text;
        // Compared exactly, spaces included: deleting "um" from "so um yes" leaves the spaces on
        // both sides, hence two in a row.
        QString expected;
    };
    // A rule may move text around a number but not change the number: "v 1.2" to "v1.2" is applied
    // because 1.2 survives, while "1.2版" to "1.2.0版" and even "３" to "3" are not. Replacements do
    // not chain: with foo to bar and bar to baz, "foo bar" becomes "foo baz", since the first rule
    // would feed the second and is left out. Longer phrases win where they overlap: "foo bar foo"
    // gives X for the first two words and Y for the last one.
    const std::vector<Case> cases = {
        {"no rules", {}, QStringLiteral("said ai"), QStringLiteral("said ai")},
        {"empty text", {rule("ai", "AI")}, QString(), QString()},
        {"nothing matches", {rule("ai", "AI")}, QStringLiteral("hello"), QStringLiteral("hello")},
        {"phrase equal to its replacement",
         {rule("ai", "ai")},
         QStringLiteral("ai"),
         QStringLiteral("ai")},
        {"empty phrase", {rule("", "AI")}, QStringLiteral("ai"), QStringLiteral("ai")},
        {"replacement containing its phrase",
         {rule("AI", "AI assistant")},
         QStringLiteral("ask AI now"),
         QStringLiteral("ask AI now")},
        {"number changed to words",
         {rule("3時", "三時")},
         QStringLiteral("3時に会う"),
         QStringLiteral("3時に会う")},
        {"version number changed",
         {rule("1.2版", "1.2.0版")},
         QStringLiteral("1.2版です"),
         QStringLiteral("1.2版です")},
        {"full-width digit to ASCII",
         {rule("３", "3")},
         QStringLiteral("３です"),
         QStringLiteral("３です")},
        {"a version kept whole",
         {rule("v 1.2", "v1.2")},
         QStringLiteral("use v 1.2 now"),
         QStringLiteral("use v1.2 now")},
        {"full-width fraction to ASCII",
         {rule("１／２", "1/2")},
         QStringLiteral("１／２です"),
         QStringLiteral("１／２です")},
        {"spacing around a kept number",
         {rule("第3回", "第 3 回")},
         QStringLiteral("第3回の会議"),
         QStringLiteral("第 3 回の会議")},
        {"a rule that would feed another is not used",
         {rule("foo", "bar"), rule("bar", "baz")},
         QStringLiteral("foo bar"),
         QStringLiteral("foo baz")},
        {"whole words only",
         {rule("ai", "AI")},
         QStringLiteral("said ai"),
         QStringLiteral("said AI")},
        {"inside a link stays, outside is replaced",
         {rule("ai", "AI")},
         QStringLiteral("see https://example.com/ai and ai"),
         QStringLiteral("see https://example.com/ai and AI")},
        {"longest phrase first, the shorter elsewhere",
         {rule("foo", "Y"), rule("foo bar", "X")},
         QStringLiteral("foo bar foo"),
         QStringLiteral("X Y")},
        {"adjacent and repeated matches",
         {rule("foo", "Y")},
         QStringLiteral("foo,foo and foo"),
         QStringLiteral("Y,Y and Y")},
        {"empty replacement deletes",
         {rule("um", "")},
         QStringLiteral("so um yes"),
         QStringLiteral("so  yes")},
        // Folders on Linux are case-sensitive: another case is another folder.
        {"file path",
         {rule("ai", "AI")},
         QStringLiteral("cd ~/ai/notes"),
         QStringLiteral("cd ~/ai/notes")},
        {"relative path",
         {rule("src", "SRC")},
         QStringLiteral("open src/main.cpp"),
         QStringLiteral("open src/main.cpp")},
        {"e-mail address",
         {rule("ai", "AI")},
         QStringLiteral("write to ai@example.com"),
         QStringLiteral("write to ai@example.com")},
        {"path and plain word in one text",
         {rule("ai", "AI")},
         QStringLiteral("ai notes live in ~/ai"),
         QStringLiteral("AI notes live in ~/ai")},
        {"kana phrase the tokenizer cuts with its neighbours",
         {rule("じぇいそん", "JSON")},
         QStringLiteral("この関数はじぇいそんを返す"),
         QStringLiteral("この関数はJSONを返す")},
        {"kana phrase at the start",
         {rule("ぎっと", "git")},
         QStringLiteral("ぎっとはべんり"),
         QStringLiteral("gitはべんり")},
        {"kana phrase inside a longer word",
         {rule("かい", "KAI")},
         QStringLiteral("かいしゃにいく"),
         QStringLiteral("かいしゃにいく")},
        {"katakana word",
         {rule("ギットハブ", "GitHub")},
         QStringLiteral("ギットハブにプッシュする"),
         QStringLiteral("GitHubにプッシュする")},
        // Ordinary words that hold a phrase: the dictionary reads each as one word.
        {"phrase at the start of a word",
         {rule("あい", "AI")},
         QStringLiteral("あいさつ"),
         QStringLiteral("あいさつ")},
        {"phrase at the start of a short word",
         {rule("あい", "AI")},
         QStringLiteral("あいだ"),
         QStringLiteral("あいだ")},
        {"phrase at the end of a word",
         {rule("あい", "AI")},
         QStringLiteral("しあい"),
         QStringLiteral("しあい")},
        {"phrase as a word of its own",
         {rule("あい", "AI")},
         QStringLiteral("あいがすき"),
         QStringLiteral("AIがすき")},
        {"a cut kana phrase replaced beside a word that holds another phrase",
         {rule("じぇいそん", "JSON"), rule("あい", "AI")},
         QStringLiteral("この関数はじぇいそんを返すので、あいさつの前に確かめる"),
         QStringLiteral("この関数はJSONを返すので、あいさつの前に確かめる")},
        // 「かいぎ」 is cut かい|ぎ with ぎ a guessed word: the break is no word boundary.
        {"phrase before a guessed word of the same kana",
         {rule("かい", "会")},
         QStringLiteral("かいぎ"),
         QStringLiteral("かいぎ")},
        {"phrase before a guessed run of the same kana",
         {rule("かい", "会")},
         QStringLiteral("かいぎをする"),
         QStringLiteral("かいぎをする")},
        {"phrase before a known word",
         {rule("かい", "会")},
         QStringLiteral("かいをひらく"),
         QStringLiteral("会をひらく")},
    };
    // EXPECT_EQ does not stop the loop, so a single run lists every failing row by its name.
    for (const Case& c : cases) {
        EXPECT_EQ(replacer_.apply(c.rules, c.text), c.expected) << c.name;
    }
}

// Makes a span over the whole text. It starts at 0, so the size given is both its length and its
// end, for example 3 for 今日は.
TranscriptionSpan span(const QString& text, double confidence) {
    return TranscriptionSpan{text, 0, static_cast<int>(text.size()), confidence, std::nullopt};
}

// Follows one result through the transformer twice: first with segments that join up to the full
// text, then with a text they no longer make up. The two situations keep different parts of the
// result.
TEST_F(ConfirmedCorrectionReplacerTest, ResultsAreCorrectedPerSegmentWhenTheSegmentsMakeTheText) {
    const ConfirmedCorrectionResultTransformer transformer(replacer_);
    TranscriptionResult result;
    result.language = QStringLiteral("ja-JP");
    result.durationMs = 900;
    result.provider = QStringLiteral("apple");
    // Both segments carry an alternative and a span, so the checks below can tell a segment left
    // alone from one whose details were dropped.
    result.segments = {
        TranscriptionSegment{QStringLiteral("今日は"),
                             std::nullopt,
                             {QStringLiteral("京は")},
                             {span(QStringLiteral("今日は"), 0.9)}},
        TranscriptionSegment{QStringLiteral("晴れ"),
                             std::nullopt,
                             {QStringLiteral("春")},
                             {span(QStringLiteral("晴れ"), 0.2)}},
    };
    // Exactly the two segment texts joined with nothing between them, which is the condition for
    // correcting segment by segment.
    result.text = QStringLiteral("今日は晴れ");
    result.confidence = TranscriptionResult::weightedConfidence(result.segments);

    EXPECT_EQ(transformer.apply({}, result), result);
    // Each segment is searched by itself. The phrase 今日は晴れ exists only across the join of 今日は and
    // 晴れ, so neither segment contains it and the result comes back unchanged.
    EXPECT_EQ(transformer.apply({rule("今日は晴れ", "快晴")}, result), result)
        << "a phrase spanning two segments stays";

    const TranscriptionResult corrected = transformer.apply({rule("晴れ", "曇り")}, result);
    EXPECT_EQ(corrected.text, QStringLiteral("今日は曇り"));
    // ASSERT rather than EXPECT, because the at() calls below need both segments to exist.
    ASSERT_EQ(corrected.segments.size(), 2);
    // The segment without a match is kept whole, with its alternatives and spans.
    EXPECT_EQ(corrected.segments.at(0), result.segments.at(0));
    EXPECT_EQ(corrected.segments.at(1).text, QStringLiteral("曇り"));
    // Alternatives and spans describe the words that were recognised, so they no longer fit once
    // the segment's text is replaced.
    EXPECT_TRUE(corrected.segments.at(1).alternatives.isEmpty());
    EXPECT_TRUE(corrected.segments.at(1).spans.isEmpty());
    // The confidence is worked out again from what is left. The span with 0.2 went with the
    // replaced text, so 0.9 is the one remaining value.
    EXPECT_EQ(corrected.confidence, 0.9);
    EXPECT_EQ(corrected.language, result.language);
    EXPECT_EQ(corrected.durationMs, result.durationMs);
    EXPECT_EQ(corrected.provider, result.provider);

    // A text the segments do not make up is corrected whole and loses them.
    result.text = QStringLiteral("今日は 晴れ");
    // The added space means the joined segments, 今日は晴れ, differ from the text 今日は 晴れ. There is then
    // no way to place the change in a segment, so the segments go, and the confidence that rested
    // on them goes too.
    const TranscriptionResult whole = transformer.apply({rule("晴れ", "曇り")}, result);
    EXPECT_EQ(whole.text, QStringLiteral("今日は 曇り"));
    EXPECT_TRUE(whole.segments.isEmpty());
    EXPECT_EQ(whole.confidence, std::nullopt);
    // Segments and confidence are lost only when something is replaced: with no match, even a text
    // that differs from its segments is returned as it was.
    EXPECT_EQ(transformer.apply({rule("雨", "雪")}, result), result);
}

} // namespace
} // namespace pemroy
