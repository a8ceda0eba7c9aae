/*
 * Feeds recognition segments, marked final or volatile, to an accumulator one by one and checks
 * the snapshot returned after each step. Final texts are appended to a growing transcript, while a
 * volatile text is provisional and lasts until the next segment replaces or clears it. The
 * accumulator carries state between calls, so the order of the steps matters. A second test checks
 * that earlier snapshots stay unchanged and that equality looks beyond the plain text.
 */
#include "core/stt/live_transcript_accumulator.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// Builds one span covering the whole text. The count is in UTF-16 units, which equals the number
// of characters for the simple texts used here. Confidence stays unset unless a test needs two
// segments that differ in nothing else.
TranscriptionSegment segmentOf(const QString& text, std::optional<double> confidence = {}) {
    return TranscriptionSegment{
        .text = text,
        .spans = {TranscriptionSpan{.text = text,
                                    .characterCount = static_cast<int>(text.size()),
                                    .confidence = confidence}}};
}

struct Step {
    QString text;
    bool isFinal;
};

// The segment count and the volatile flag are checked apart from the texts because an empty final
// changes the count without changing the finalized text.
struct ExpectedSnapshot {
    QString finalized;
    QString volatileText;
    int finalizedSegmentCount;
    bool hasVolatileSegment;
};

// In the empty-final case, volatile "abc" gives 0 finalized segments and a volatile one; the empty
// final then raises the count to 1, leaves the finalized text empty and removes the volatile
// segment.
TEST(LiveTranscriptAccumulatorTest, FinalTextsJoinAndVolatileTextsReplace) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<ExpectedSnapshot> snapshots;
    };
    const std::vector<Case> cases = {
        {"finals join with nothing between",
         {{u"今日は"_s, true}, {u"いい天気です"_s, true}},
         {{u"今日は"_s, {}, 1, false}, {u"今日はいい天気です"_s, {}, 2, false}}},
        {"no space is added",
         {{u"Hello"_s, true}, {u"world"_s, true}},
         {{u"Hello"_s, {}, 1, false}, {u"Helloworld"_s, {}, 2, false}}},
        {"volatile results replace each other until a final",
         {{u"今日"_s, false}, {u"今日は"_s, false}, {u"今日は。"_s, true}},
         {{{}, u"今日"_s, 0, true}, {{}, u"今日は"_s, 0, true}, {u"今日は。"_s, {}, 1, false}}},
        {"an empty final still counts and clears the volatile text",
         {{u"abc"_s, false}, {QString(), true}},
         {{{}, u"abc"_s, 0, true}, {{}, {}, 1, false}}},
        {"a volatile after a final leaves the final text",
         {{u"one "_s, true}, {u"tw"_s, false}},
         {{u"one "_s, {}, 1, false}, {u"one "_s, u"tw"_s, 1, true}}},
        {"finals are not trimmed",
         {{u" a "_s, true}, {u"\n"_s, true}},
         {{u" a "_s, {}, 1, false}, {u" a \n"_s, {}, 2, false}}},
    };
    for (const Case& c : cases) {
        // Each case needs its own accumulator, or finals from the previous case would lead its
        // transcript.
        LiveTranscriptAccumulator accumulator;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const TranscriptionSegment segment = segmentOf(c.steps[i].text);
            const LiveTranscriptSnapshot snapshot =
                accumulator.consume(segment, c.steps[i].isFinal);
            // Snapshots pair with steps by index, so a case must list one expected snapshot for
            // each step.
            const ExpectedSnapshot& expected = c.snapshots[i];
            EXPECT_EQ(snapshot.finalized, expected.finalized) << c.name << " step " << i;
            EXPECT_EQ(snapshot.volatileText, expected.volatileText) << c.name << " step " << i;
            EXPECT_EQ(snapshot.finalizedSegments.size(), expected.finalizedSegmentCount)
                << c.name << " step " << i;
            EXPECT_EQ(snapshot.volatileSegment.has_value(), expected.hasVolatileSegment)
                << c.name << " step " << i;
            // The whole segment must survive, spans included: a final one becomes the last in the
            // list, a volatile one is held as it came.
            if (c.steps[i].isFinal) {
                EXPECT_EQ(snapshot.finalizedSegments.last(), segment) << c.name << " step " << i;
            } else {
                EXPECT_EQ(snapshot.volatileSegment, segment) << c.name << " step " << i;
            }
        }
    }
}

TEST(LiveTranscriptAccumulatorTest, SnapshotsAreCopiesAndCompareEveryMember) {
    LiveTranscriptAccumulator accumulator;
    const LiveTranscriptSnapshot first = accumulator.consume(segmentOf(u"a"_s), true);
    // The returned snapshot is dropped on purpose; the call is there to change the accumulator,
    // after which the first snapshot must still hold "a" and one segment.
    accumulator.consume(segmentOf(u"b"_s), true);
    EXPECT_EQ(first.finalized, u"a"_s);
    EXPECT_EQ(first.finalizedSegments.size(), 1);

    const LiveTranscriptSnapshot sure{.volatileSegment = segmentOf(u"x"_s, 0.9)};
    const LiveTranscriptSnapshot unsure{.volatileSegment = segmentOf(u"x"_s, 0.4)};
    // Both texts are "x" and only the confidences 0.9 and 0.4 differ, so the comparison has to
    // reach into the spans.
    EXPECT_NE(sure, unsure);
    EXPECT_EQ(sure, (LiveTranscriptSnapshot{.volatileSegment = segmentOf(u"x"_s, 0.9)}));
    EXPECT_NE(sure, LiveTranscriptSnapshot{});
    // Canonically equivalent texts are equal.
    EXPECT_EQ(LiveTranscriptSnapshot{.finalized = u"\u00e9"_s},
              LiveTranscriptSnapshot{.finalized = u"e\u0301"_s});
}

} // namespace
} // namespace pemroy
