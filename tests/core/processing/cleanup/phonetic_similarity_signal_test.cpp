/*
 * Checks a signal that compares how the changed part of a text reads before and after processing,
 * and the string form of its result. One table feeds text pairs to the evaluator together with a
 * platform's language service; the other test converts enum values to raw strings and back.
 */
#include "core/processing/cleanup/phonetic_similarity_signal.h"

#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(PhoneticSimilaritySignalTest, ComparesReadingsAroundOneChangedKanjiStretch) {
    test::ScopedPlatform platform;
    using Evidence = std::optional<PhoneticSimilarityEvidence>;
    struct Case {
        const char* name;
        QString original;
        QString processed;
        Evidence expected;
    };
    // An empty result means the comparison does not apply, while unavailable means it applies but
    // a reading is missing. In the first row the shared ending は晴れ falls away and きょう is compared
    // with 今日. In the 京都 row both stretches hold 京, so there is no verdict.
    const std::vector<Case> cases = {
        {"kana written as kanji of the same reading", QStringLiteral("きょうは晴れ"),
         QStringLiteral("今日は晴れ"), PhoneticSimilarityEvidence::matchingReading},
        {"kanji of another reading", QStringLiteral("東京に行く"), QStringLiteral("大阪に行く"),
         PhoneticSimilarityEvidence::conflictingReading},
        {"a word the tokenizer cannot read", QStringLiteral("東京に行く"),
         QStringLiteral("한국に行く"), PhoneticSimilarityEvidence::unavailable},
        {"only punctuation and spaces differ", QStringLiteral("東京、行く"),
         QStringLiteral("東京 行く。"), std::nullopt},
        {"two separate changes", QStringLiteral("東京に行く日"), QStringLiteral("大阪に行く時"),
         std::nullopt},
        {"the changed stretches share a character", QStringLiteral("東京へ行く"),
         QStringLiteral("京都へ行く"), std::nullopt},
        {"no kanji in the change", QStringLiteral("きょうは晴れ"), QStringLiteral("キョウは晴れ"),
         std::nullopt},
        {"a pure insertion", QStringLiteral("東京"), QStringLiteral("東京都"), std::nullopt},
        {"both empty", QString(), QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            PhoneticSimilaritySignal::evaluate(c.original, c.processed, *platform->naturalLanguage),
            c.expected)
            << c.name;
    }
}

TEST(PhoneticSimilaritySignalTest, EvidenceHasStableRawValues) {
    // The round trip would still pass if a string were renamed in the table, so the literals below
    // pin the spellings.
    for (const auto& [value, raw] : kPhoneticSimilarityEvidenceRawValues) {
        EXPECT_EQ(phoneticSimilarityEvidenceFromRaw(toRaw(value)), value) << raw;
    }
    EXPECT_EQ(toRaw(PhoneticSimilarityEvidence::matchingReading),
              QStringLiteral("matching_reading"));
    EXPECT_EQ(toRaw(PhoneticSimilarityEvidence::conflictingReading),
              QStringLiteral("conflicting_reading"));
    EXPECT_EQ(toRaw(PhoneticSimilarityEvidence::unavailable), QStringLiteral("unavailable"));
    // Parsing is case-sensitive: one capital letter makes the value unknown.
    EXPECT_EQ(phoneticSimilarityEvidenceFromRaw(QStringLiteral("Unavailable")), std::nullopt);
}

} // namespace
} // namespace pemroy
