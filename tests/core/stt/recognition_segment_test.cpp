/*
 * Checks how attributed text, a list of runs with optional confidence and time range, is turned
 * into a transcription segment. Each test calls the same static function with a table of inputs
 * and compares the spans, the result range or the alternatives it returns. Together they fix three
 * rules: offsets count user-perceived characters, optional details appear only when requested and
 * usable, and alternatives are reduced to plain strings.
 */
#include "core/stt/speech_streaming_session.h"

#include <gtest/gtest.h>

#include <limits>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

using TextRun = SpeechAttributedText::Run;

// NaN and infinity stand for time values that cannot be used. NaN is unequal even to itself, so a
// range that kept it could not be matched by value; the tests expect no range at all.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Both numbers are in user-perceived characters, not in QString's UTF-16 units.
struct ExpectedSpan {
    int offset;
    int count;
};

// The thumbs-up with skin tone takes four UTF-16 units but counts as one character, so the
// following "ok" starts at offset 1 and has count 2. Counting units would put it at offset 4.
TEST(RecognitionSegmentTest, SpanOffsetsCountUserPerceivedCharacters) {
    struct Case {
        const char* name;
        QList<TextRun> runs;
        QString text;
        std::vector<ExpectedSpan> spans;
    };
    const std::vector<Case> cases = {
        {"two runs", {{u"東京"_s}, {u"タワー"_s}}, u"東京タワー"_s, {{0, 2}, {2, 3}}},
        {"letter with combining mark", {{u"e\u0301"_s}, {u"x"_s}}, u"e\u0301x"_s, {{0, 1}, {1, 1}}},
        {"emoji with skin tone",
         {{u"\U0001F44D\U0001F3FD"_s}, {u"ok"_s}},
         u"\U0001F44D\U0001F3FDok"_s,
         {{0, 1}, {1, 2}}},
        {"flag", {{u"\U0001F1EF\U0001F1F5"_s}}, u"\U0001F1EF\U0001F1F5"_s, {{0, 1}}},
        {"empty run in the middle",
         {{u"ab"_s}, {QString()}, {u"c"_s}},
         u"abc"_s,
         {{0, 2}, {2, 0}, {2, 1}}},
        {"no runs", {}, QString(), {}},
    };
    for (const Case& c : cases) {
        const TranscriptionSegment segment = SpeechStreamingSession::makeSegment(
            SpeechAttributedText{c.runs}, {}, std::nullopt, true, true);
        EXPECT_EQ(segment.text, c.text) << c.name;
        // An empty run still yields a span, here with offset 2 and count 0, so span i always
        // belongs to run i. The assertion stops the test before the loop could index past a
        // shorter list.
        ASSERT_EQ(segment.spans.size(), qsizetype(c.spans.size())) << c.name;
        for (size_t i = 0; i < c.spans.size(); ++i) {
            EXPECT_EQ(segment.spans[i].text, c.runs[i].text) << c.name << " span " << i;
            EXPECT_EQ(segment.spans[i].startCharacterOffset, c.spans[i].offset)
                << c.name << " span " << i;
            EXPECT_EQ(segment.spans[i].characterCount, c.spans[i].count) << c.name << " span " << i;
        }
    }
}

// The two flags act independently: leaving out the confidence does not affect the range, nor the
// reverse. A range with one non-finite member is dropped as a whole, while the confidence of the
// same run, 0.5, is kept. A confidence of 0.0 is a real value and must not be taken for a missing
// one.
TEST(RecognitionSegmentTest, ConfidencesAndTimeRangesOnlyWhenWantedAndFinite) {
    // These values are exact in binary floating point, so plain equality is reliable.
    const SpeechTimeRange heard{1.5, 0.25};
    struct Case {
        const char* name;
        TextRun run;
        bool wantConfidence;
        bool wantRange;
        std::optional<double> confidence;
        std::optional<TranscriptionTimeRange> range;
    };
    const std::vector<Case> cases = {
        {"both wanted", {u"a"_s, 0.75, heard}, true, true, 0.75, TranscriptionTimeRange{1.5, 0.25}},
        {"confidence not wanted",
         {u"a"_s, 0.75, heard},
         false,
         true,
         std::nullopt,
         TranscriptionTimeRange{1.5, 0.25}},
        {"range not wanted", {u"a"_s, 0.75, heard}, true, false, 0.75, std::nullopt},
        {"run carries neither", {u"a"_s}, true, true, std::nullopt, std::nullopt},
        {"infinite duration",
         {u"a"_s, 0.5, SpeechTimeRange{1, kInfinity}},
         true,
         true,
         0.5,
         std::nullopt},
        {"undefined start", {u"a"_s, 0.5, SpeechTimeRange{kNaN, 1}}, true, true, 0.5, std::nullopt},
        {"zero confidence is kept",
         {u"a"_s, 0.0, heard},
         true,
         true,
         0.0,
         TranscriptionTimeRange{1.5, 0.25}},
    };
    for (const Case& c : cases) {
        const TranscriptionSegment segment = SpeechStreamingSession::makeSegment(
            SpeechAttributedText{{c.run}}, {}, std::nullopt, c.wantConfidence, c.wantRange);
        ASSERT_EQ(segment.spans.size(), 1) << c.name;
        EXPECT_EQ(segment.spans[0].confidence, c.confidence) << c.name;
        EXPECT_EQ(segment.spans[0].audioTimeRange, c.range) << c.name;
    }
}

// The result's own range does not depend on the flags for span details: both are false here, yet
// the finite range 0.5 and 2 comes through. Non-finite members remove it, just as they do for a
// span, and negative infinity counts as non-finite too.
TEST(RecognitionSegmentTest, ResultRangeAndAlternatives) {
    struct Case {
        const char* name;
        std::optional<SpeechTimeRange> range;
        std::optional<TranscriptionTimeRange> expected;
    };
    const std::vector<Case> cases = {
        {"finite", SpeechTimeRange{0.5, 2}, TranscriptionTimeRange{0.5, 2}},
        {"absent", std::nullopt, std::nullopt},
        {"undefined start", SpeechTimeRange{kNaN, 2}, std::nullopt},
        {"infinite duration", SpeechTimeRange{0, -kInfinity}, std::nullopt},
    };
    for (const Case& c : cases) {
        const TranscriptionSegment segment = SpeechStreamingSession::makeSegment(
            SpeechAttributedText{{{u"x"_s}}}, {}, c.range, false, false);
        EXPECT_EQ(segment.resultTimeRange, c.expected) << c.name;
        EXPECT_TRUE(segment.alternatives.isEmpty()) << c.name;
    }

    // Alternatives are plain strings in the given order, duplicates and the text itself kept.
    const SpeechAttributedText text{{{u"to"_s, 0.9}, {u"day"_s, 0.8}}};
    const QList<SpeechAttributedText> alternatives = {
        SpeechAttributedText{{{u"to"_s}, {u"day"_s}}},
        SpeechAttributedText{{{u"two day"_s, 0.1}}},
        SpeechAttributedText{{{u"two day"_s}}},
    };
    const TranscriptionSegment segment =
        SpeechStreamingSession::makeSegment(text, alternatives, std::nullopt, true, true);
    // The runs "to" and "day" are joined with nothing between them. The confidence 0.1 is lost in
    // the conversion to strings, so the last two entries become identical and both remain.
    EXPECT_EQ(segment.alternatives, (QStringList{u"today"_s, u"two day"_s, u"two day"_s}));
}

} // namespace
} // namespace pemroy
