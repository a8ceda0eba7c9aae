/*
 * Table-driven checks of CleanOutputGuard, which compares an original text with a cleaned-up
 * output and either accepts the output or rejects it with a reason and, for readings, phonetic
 * evidence. Small builders make the dictionary entries, allowances and expected decisions that the
 * table rows need. One loop runs evaluate on each row and compares the decisions as text, then
 * checks that the table covers the guard's reasons. Two further tests feed identical text through
 * the guard in each supported language, and move allowance offsets onto normalised text before
 * evaluating it. Offsets start out relative to the text as given, so the order of normalising and
 * mapping matters.
 */
#include "core/processing/cleanup/clean_output_guard.h"

#include "core/processing/correction/japanese_surface_normalizer.h"
#include "support/scoped_platform.h"

#include <QSet>

#include <climits>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Locale = SpeechRecognitionLocale;
using Evidence = PhoneticSimilarityEvidence;

// Builds an entry from the two strings that matter here. The id stays null and the two optional
// members stay unset, so a row that passes thanks to an entry does so through phrase and
// replacement alone.
DictionaryEntry entry(const QString& phrase, const QString& replacement) {
    return {QUuid(), phrase, replacement, std::nullopt, std::nullopt};
}

// Builds an allowance tied to one place in the original text. The offset is zero-based: in "we
// need to meat at noon", "meat" starts at 11, because "we ", "need " and "to " take 3 + 5 + 3
// characters. The table accepts 11 and refuses 10, so a near miss does not count. An offset of
// INT_MAX must simply fail to match, although adding the length to it would overflow an int.
GuardAllowedReplacement acoustic(const QString& original, const QString& replacement, int offset) {
    // The length comes from QString::size(), which counts UTF-16 units. That equals the character
    // count for the words used here; a word with surrogate pairs or combining marks would need its
    // length worked out differently.
    return {original, replacement, GuardReplacementSource::acousticAlternative, offset,
            static_cast<int>(original.size())};
}

// Builds an allowance without a position, so offset and length are both unset. Unlike an acoustic
// one, it can excuse a conflicting reading: 東京 to 大阪 is accepted with this source and rejected
// with the acoustic source, even at the right offset 0.
GuardAllowedReplacement contextual(const QString& original, const QString& replacement) {
    return {original, replacement, GuardReplacementSource::contextualNonword, std::nullopt,
            std::nullopt};
}

// Plain acceptance carries no reason and no evidence. A change accepted because its reading
// matches is a different value, since it records matchingReading, so that row spells out its own
// decision.
const GuardDecision kAccepted{GuardOutcome::accepted, std::nullopt, std::nullopt};

// Evidence defaults to none because most rejections are not about readings. Only the
// conflictingPhoneticEvidence rows pass it.
GuardDecision rejectedWith(GuardReason reason, std::optional<Evidence> evidence = std::nullopt) {
    return {GuardOutcome::rejected, reason, evidence};
}

// "outcome/reason/evidence" with the stored raw values, so a failure reads plainly.
std::string describe(const GuardDecision& decision) {
    // Missing parts become empty strings while both slashes stay, so a decision with only a reason
    // cannot read the same as one with only evidence.
    return (toRaw(decision.outcome) + u'/' +
            (decision.reason ? toRaw(*decision.reason) : QString()) + u'/' +
            (decision.phoneticEvidence ? toRaw(*decision.phoneticEvidence) : QString()))
        .toStdString();
}

// Each row states one input pair and the exact decision, including which reason wins when several
// could apply. Changing "colour" to "color" counts as contentDeleted, for instance, while "meat"
// to "meet" counts as alphanumericTokenChanged. Reordering the guard's checks can therefore break
// rows even if the outcome stays rejected.
TEST(CleanOutputGuardTest, DecisionTable) {
    // Declared before the loop because evaluate takes the platform's naturalLanguage service by
    // reference on each call.
    test::ScopedPlatform platform;
    // An aggregate filled by position. A row may stop early and take the defaults for the rest,
    // but one that sets expected must first fill locale, dictionary, vocabulary and allowances,
    // hence the runs of empty braces. Inserting a member in the middle would shift the existing
    // rows.
    struct Case {
        const char* name;
        QString original;
        QString output;
        // English is the default, so rows that depend on Japanese space removal must name the
        // locale. The same pair, 今日 は 晴れ to 今日は晴れ。, is accepted as Japanese and rejected as
        // English with whitespaceChanged.
        Locale locale = Locale::english;
        QList<DictionaryEntry> dictionary = {};
        QStringList vocabulary = {};
        QList<GuardAllowedReplacement> allowances = {};
        // Rows without an expected decision are acceptance rows.
        GuardDecision expected = kAccepted;
    };
    // Seven and eight characters sit on either side of a step in the allowed growth. With 7, one
    // added character passes and two fail; with 8, two pass and three fail. Length is not the only
    // limit: for 7, adding one and substituting one grows the text by just 1, yet fails with
    // editDistanceExceeded because it takes two edits.
    const QString sevenKana = QStringLiteral("あいうえおかき");
    const QString eightKana = QStringLiteral("あいうえおかきく");
    // Rows come in near pairs that differ in one respect, so a moved threshold shows up on one
    // side. For Latin tokens, one changed letter in the four-letter "abcd" is refused, two in the
    // ten-letter "abcdefghij" are accepted, and three are refused unless the result is a
    // vocabulary term. An acoustic alternative also needs an unambiguous result: "meet me to meat"
    // is refused because the output would hold "meet" twice, although offset 11 is right.
    const std::vector<Case> cases = {
        // Blank texts.
        {"spaces in, spaces out", QStringLiteral("   "), QStringLiteral(" \n ")},
        {"a letter for blank input",
         QStringLiteral("   "),
         QStringLiteral("a"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::nonEmptyOutputForEmptyInput)},
        {"blank output",
         QStringLiteral("hello"),
         QStringLiteral(" \t"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::emptyOutput)},
        // Unchanged and cleaned-up outputs.
        {"same text trimmed", QStringLiteral(" hello world "), QStringLiteral("hello world")},
        {"Japanese unchanged records no evidence", QStringLiteral("今日は晴れです。"),
         QStringLiteral("今日は晴れです。"), Locale::japanese},
        {"Japanese spaces are normalised away", QStringLiteral("今日 は 晴れ"),
         QStringLiteral("今日は晴れ。"), Locale::japanese},
        {"the same spaces elsewhere are a change",
         QStringLiteral("今日 は 晴れ"),
         QStringLiteral("今日は晴れ。"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::whitespaceChanged)},
        {"capitalisation and punctuation", QStringLiteral("i use github daily"),
         QStringLiteral("I use GitHub daily.")},
        // Links and numbers.
        {"a link doubled",
         QStringLiteral("see https://a.example now"),
         QStringLiteral("see https://a.example https://a.example now"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::urlChanged)},
        {"a link moved past punctuation", QStringLiteral("https://a.example."),
         QStringLiteral(".https://a.example")},
        {"decimal point turned into a comma",
         QStringLiteral("costs 3.5 dollars"),
         QStringLiteral("costs 3,5 dollars"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::numericTokenChanged)},
        {"full-width digits turned into ASCII",
         QStringLiteral("価格は１００円"),
         QStringLiteral("価格は100円"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::numericTokenChanged)},
        // Latin tokens.
        {"a four-letter token changed",
         QStringLiteral("the repo is abcd"),
         QStringLiteral("the repo is abce"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        {"ten letters, two substituted", QStringLiteral("deploy abcdefghij now"),
         QStringLiteral("deploy abcdefghxy now")},
        {"ten letters, three substituted",
         QStringLiteral("deploy abcdefghij now"),
         QStringLiteral("deploy abcdefgxyz now"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        {"ten letters, three substituted into a vocabulary term",
         QStringLiteral("deploy abcdefghij now"),
         QStringLiteral("deploy abcdefgxyz now"),
         Locale::english,
         {},
         {QStringLiteral("abcdefgxyz")}},
        // Spaces and content.
        {"a new word space",
         QStringLiteral("Hello,world"),
         QStringLiteral("Hello, world"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::whitespaceChanged)},
        {"content dropped",
         QStringLiteral("今日は晴れです"),
         QStringLiteral("今日は晴れ"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::contentDeleted)},
        {"punctuation only, reordered", QStringLiteral("!?"), QStringLiteral("?!")},
        {"punctuation only, a letter added",
         QStringLiteral("。。"),
         QStringLiteral("。あ。"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::symbolOnlyInputExpanded)},
        {"7 content characters, one added", sevenKana, sevenKana + QStringLiteral("く"),
         Locale::japanese},
        {"7 content characters, one added and one substituted",
         sevenKana,
         QStringLiteral("あいうえおかけく"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::editDistanceExceeded)},
        {"7 content characters, two added",
         sevenKana,
         sevenKana + QStringLiteral("くけ"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::lengthChangeExceeded)},
        {"8 content characters, two added", eightKana, eightKana + QStringLiteral("けこ"),
         Locale::japanese},
        {"8 content characters, three added",
         eightKana,
         eightKana + QStringLiteral("けこさ"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::lengthChangeExceeded)},
        // Readings.
        {"kana written as kanji of the same reading",
         QStringLiteral("明日のごごに会いましょう"),
         QStringLiteral("明日の午後に会いましょう"),
         Locale::japanese,
         {},
         {},
         {},
         GuardDecision{GuardOutcome::accepted, std::nullopt, Evidence::matchingReading}},
        {"kanji of another reading",
         QStringLiteral("東京に行く"),
         QStringLiteral("大阪に行く"),
         Locale::japanese,
         {},
         {},
         {},
         rejectedWith(GuardReason::conflictingPhoneticEvidence, Evidence::conflictingReading)},
        {"another reading, allowed by the dictionary",
         QStringLiteral("東京に行く"),
         QStringLiteral("大阪に行く"),
         Locale::japanese,
         {entry(QStringLiteral("東京"), QStringLiteral("大阪"))}},
        {"another reading, allowed as a contextual fix",
         QStringLiteral("東京に行く"),
         QStringLiteral("大阪に行く"),
         Locale::japanese,
         {},
         {},
         {contextual(QStringLiteral("東京"), QStringLiteral("大阪"))}},
        {"another reading, an acoustic alternative does not excuse it",
         QStringLiteral("東京に行く"),
         QStringLiteral("大阪に行く"),
         Locale::japanese,
         {},
         {},
         {acoustic(QStringLiteral("東京"), QStringLiteral("大阪"), 0)},
         rejectedWith(GuardReason::conflictingPhoneticEvidence, Evidence::conflictingReading)},
        // Allowances.
        {"a change without its dictionary entry",
         QStringLiteral("I like colour"),
         QStringLiteral("I like color"),
         Locale::english,
         {},
         {},
         {},
         rejectedWith(GuardReason::contentDeleted)},
        {"the same change with its dictionary entry",
         QStringLiteral("I like colour"),
         QStringLiteral("I like color"),
         Locale::english,
         {entry(QStringLiteral("colour"), QStringLiteral("color"))}},
        {"an entry whose phrase and replacement are both in the text",
         QStringLiteral("teh the"),
         QStringLiteral("teh the"),
         Locale::english,
         {entry(QStringLiteral("teh"), QStringLiteral("the"))},
         {},
         {},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        {"an acoustic alternative at its span",
         QStringLiteral("we need to meat at noon"),
         QStringLiteral("we need to meet at noon"),
         Locale::english,
         {},
         {},
         {acoustic(QStringLiteral("meat"), QStringLiteral("meet"), 11)}},
        {"an acoustic alternative at another span",
         QStringLiteral("we need to meat at noon"),
         QStringLiteral("we need to meet at noon"),
         Locale::english,
         {},
         {},
         {acoustic(QStringLiteral("meat"), QStringLiteral("meet"), 10)},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        {"an acoustic alternative whose replacement occurs twice",
         QStringLiteral("meet me to meat"),
         QStringLiteral("meet me to meet"),
         Locale::english,
         {},
         {},
         {acoustic(QStringLiteral("meat"), QStringLiteral("meet"), 11)},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        {"an acoustic alternative far past the end",
         QStringLiteral("we need to meat at noon"),
         QStringLiteral("we need to meet at noon"),
         Locale::english,
         {},
         {},
         {acoustic(QStringLiteral("meat"), QStringLiteral("meet"), INT_MAX)},
         rejectedWith(GuardReason::alphanumericTokenChanged)},
        // Positions count characters of the text as given, before trimming and normalising.
        {"an acoustic alternative after leading spaces",
         QStringLiteral("  we need to meat"),
         QStringLiteral("we need to meet"),
         Locale::english,
         {},
         {},
         {acoustic(QStringLiteral("meat"), QStringLiteral("meet"), 13)}},
        {"an acoustic alternative after removed Japanese spaces",
         QStringLiteral("今日 は あめ です"),
         QStringLiteral("今日は雨です"),
         Locale::japanese,
         {},
         {},
         {acoustic(QStringLiteral("あめ"), QStringLiteral("雨"), 5)}},
        {"an acoustic alternative whose span the normaliser cut",
         QStringLiteral("今日 は あめ です"),
         QStringLiteral("今日は雨です"),
         Locale::japanese,
         {},
         {},
         {acoustic(QStringLiteral(" あめ"), QStringLiteral("雨"), 4)},
         rejectedWith(GuardReason::contentDeleted)},
    };
    // Collects the reasons the rows expect, not those the guard returned, so the coverage check
    // below measures the table itself.
    QSet<GuardReason> reasons;
    for (const Case& c : cases) {
        const GuardDecision decision =
            CleanOutputGuard::evaluate(c.original, c.output, c.dictionary, c.vocabulary,
                                       c.allowances, c.locale, *platform->naturalLanguage);
        // Compares the text forms, so a failure prints readable values; the row name tells which
        // case it was.
        EXPECT_EQ(describe(decision), describe(c.expected)) << c.name;
        if (c.expected.reason) {
            reasons.insert(*c.expected.reason);
        }
    }
    // Fails when a reason listed in kGuardReasonRawValues has no row, so a reason added to that
    // list needs a case here too.
    for (const auto& [reason, raw] : kGuardReasonRawValues) {
        EXPECT_TRUE(reasons.contains(reason)) << "no case for " << raw;
    }
}

TEST(CleanOutputGuardTest, AcceptsAnUnchangedOutputInEveryLanguage) {
    test::ScopedPlatform platform;
    // Mixes a decimal number, Latin words, Japanese, word spaces and a link, so the number, link,
    // space and content rules all have something to look at. Language-specific treatment must not
    // make two identical texts differ.
    const QString text = QStringLiteral("Version 2.1 ships today, 今日は晴れ。 https://a.example");
    for (const Locale locale : allSpeechRecognitionLocales()) {
        // Compares whole decisions, so an acceptance that recorded phonetic evidence would fail
        // here as well.
        EXPECT_EQ(
            CleanOutputGuard::evaluate(text, text, {}, {}, {}, locale, *platform->naturalLanguage),
            kAccepted)
            << qPrintable(toRaw(locale));
    }
}

// Covers a caller that normalises the text first and evaluates afterwards. Offsets measured on the
// raw text would then point at the wrong characters, so they have to be mapped with that same raw
// text before evaluate sees them.
TEST(CleanOutputGuardTest, RepositionsAllowancesForANormalisedCaller) {
    const QString text = QStringLiteral("今日 は あめ です");
    const QList<GuardAllowedReplacement> mapped = CleanOutputGuard::allowancesAfterNormalization(
        {acoustic(QStringLiteral("あめ"), QStringLiteral("雨"), 5),
         acoustic(QStringLiteral(" あめ"), QStringLiteral("雨"), 4),
         contextual(QStringLiteral("あめ"), QStringLiteral("雨"))},
        text, Locale::japanese);
    // An allowance that loses its position is kept rather than dropped, so the result lines up
    // with the input by index. The assertion is fatal because the lines below index into the list.
    ASSERT_EQ(mapped.size(), 3);
    // Two spaces stand before あめ, at 2 and 4, and both are removed, so 5 becomes 3. Left at 5, the
    // offset would point at で in 今日はあめです.
    EXPECT_EQ(mapped[0].startCharacterOffset, 3);
    // This span began at 4, on a space that normalising removes, so it has no place in the new
    // text and its offset is cleared.
    EXPECT_EQ(mapped[1].startCharacterOffset, std::nullopt);
    // An allowance that never had a position comes back unchanged.
    EXPECT_EQ(mapped[2], contextual(QStringLiteral("あめ"), QStringLiteral("雨")));
    // The mapped list must work against the normalised text as a whole: the allowance now at 3
    // excuses あめ to 雨, and the one without an offset must not get in the way.
    EXPECT_EQ(
        CleanOutputGuard::evaluate(JapaneseSurfaceNormalizer::normalize(text, Locale::japanese),
                                   QStringLiteral("今日は雨です"), {}, {}, mapped, Locale::japanese,
                                   *platform().naturalLanguage),
        kAccepted);
}

} // namespace
} // namespace pemroy
