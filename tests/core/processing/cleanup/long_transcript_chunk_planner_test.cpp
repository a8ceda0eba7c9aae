/*
 * Checks how a long transcript is split under a character budget: where one oversized text is cut,
 * how several segments are packed together, and how a cleaned chunk gets its outer whitespace
 * back. The first two tests run tables of rows through the planner and compare half-open ranges
 * counted in characters, each range starting where the one before ends. Small helpers build the
 * segments and reduce a plan to those ranges.
 */
#include "core/processing/cleanup/long_transcript_chunk_planner.h"
#include "core/text/text_measure.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TranscriptionSegment segment(const QString& text) {
    TranscriptionSegment result;
    result.text = text;
    return result;
}

QString repeated(const QString& piece, int times) {
    QString result;
    for (int i = 0; i < times; ++i) {
        result += piece;
    }
    return result;
}

QList<CharacterRange> rangesOf(const LongTranscriptChunkPlan& plan) {
    QList<CharacterRange> ranges;
    for (const TranscriptChunk& chunk : plan.chunks) {
        ranges.append(chunk.sourceCharacterRange);
    }
    return ranges;
}

// 5000 Japanese characters with a sentence end after every tenth.
QString sentences() {
    return repeated(QStringLiteral("あいうえおかきくけ。"), 500);
}

TEST(LongTranscriptChunkPlannerTest, CutsAtLineBreaksThenSentenceEndsThenTheBudget) {
    QString withLineBreak = sentences();
    // Overwrites the first letter of a sentence instead of inserting, so the length stays 5000 and
    // the sentence ends keep their places. Each character here is one UTF-16 unit, so index 2000
    // is also character 2000 and the cut falls at 2001.
    withLineBreak[2000] = QLatin1Char('\n');
    struct Case {
        const char* name;
        QString text;
        int budget;
        QList<CharacterRange> expected;
    };
    // Without a line break the 2743-character window ends inside a sentence, so the cut moves back
    // to 2740. In the CR LF row the pair counts as one character, which makes seven in all; a
    // break there would cut at 3, but the window runs on to 4.
    const Case cases[] = {
        {"after the line break",
         withLineBreak,
         2743,
         // then after the last 。 of each window: 2001 + 2743 = 4744 -> 4740
         {{0, 2001}, {2001, 4740}, {4740, 5000}}},
        {"after the last sentence end", sentences(), 2743, {{0, 2740}, {2740, 5000}}},
        {"at exactly the budget",
         repeated(QStringLiteral("あ"), 5000),
         2743,
         {{0, 2743}, {2743, 5000}}},
        {"a break at the window's first position is a piece of its own",
         QStringLiteral("\nabcdef"),
         3,
         {{0, 1}, {1, 4}, {4, 7}}},
        {"CR LF is no line break", QStringLiteral("ab\r\ncdef"), 4, {{0, 4}, {4, 7}}},
    };
    for (const Case& c : cases) {
        const LongTranscriptChunkPlan plan =
            LongTranscriptChunkPlanner::plan({segment(c.text)}, c.budget);
        ASSERT_EQ(plan.kind, LongTranscriptChunkPlan::Kind::chunks) << c.name;
        EXPECT_EQ(rangesOf(plan), c.expected) << c.name;
        QString joined;
        for (const TranscriptChunk& chunk : plan.chunks) {
            // Ranges alone would pass even if a chunk carried the wrong text, so text and range
            // are also checked against each other.
            EXPECT_EQ(text::characterCount(chunk.text), chunk.sourceCharacterRange.count())
                << c.name;
            EXPECT_LE(chunk.sourceCharacterRange.count(), c.budget) << c.name;
            joined += chunk.text;
        }
        EXPECT_EQ(joined, c.text) << c.name << ": nothing lost or repeated";
    }
}

TEST(LongTranscriptChunkPlannerTest, PacksSegmentsGreedilyWithTouchingRanges) {
    struct Case {
        const char* name;
        QStringList segments;
        int budget;
        QList<CharacterRange> expected;
    };
    // Pieces are added while the sum stays within the budget. With budget 8 the nine-character
    // segment is cut after its period into 7 and 2; 2 + 7 and 7 + 2 both make 9, so three chunks
    // remain. An empty list still gives the chunks kind, with no chunk in it.
    const Case cases[] = {
        {"two short segments share a chunk",
         {QStringLiteral("abc"), QStringLiteral("de")},
         5,
         {{0, 5}}},
        {"an overflowing segment starts a new chunk",
         {QStringLiteral("abc"), QStringLiteral("def"), QStringLiteral("g")},
         5,
         {{0, 3}, {3, 7}}},
        {"empty segments add nothing but keep offsets",
         {QStringLiteral("ab"), QString(), QStringLiteral("cd")},
         3,
         {{0, 2}, {2, 4}}},
        {"a long segment's pieces merge with neighbours",
         {QStringLiteral("ab"), QStringLiteral("cdefgh.ij")},
         8,
         {{0, 2}, {2, 9}, {9, 11}}},
        {"no segments", {}, 10, {}},
    };
    for (const Case& c : cases) {
        QList<TranscriptionSegment> segments;
        for (const QString& text : c.segments) {
            segments.append(segment(text));
        }
        const LongTranscriptChunkPlan plan = LongTranscriptChunkPlanner::plan(segments, c.budget);
        ASSERT_EQ(plan.kind, LongTranscriptChunkPlan::Kind::chunks) << c.name;
        EXPECT_EQ(rangesOf(plan), c.expected) << c.name;
    }
    // A budget of zero has no room for a single character, so the result is the separate
    // not-chunkable plan.
    EXPECT_EQ(LongTranscriptChunkPlanner::plan({segment(QStringLiteral("abc"))}, 0),
              LongTranscriptChunkPlan::notChunkable());
}

TEST(LongTranscriptChunkPlannerTest, CleanedTextKeepsTheChunksBoundaryWhitespace) {
    struct Case {
        const char* name;
        QString chunk;
        QString cleaned;
        QString expected;
    };
    // Outer whitespace comes from the chunk and the words from the cleaned text, whose own outer
    // whitespace is dropped: the first row loses its leading space and final line feed and takes
    // the chunk's line feed and two spaces.
    const Case cases[] = {
        {"line feed before, two spaces after", QStringLiteral("\nhello there  "),
         QStringLiteral(" Hello there.\n"), QStringLiteral("\nHello there.  ")},
        {"none", QStringLiteral("a"), QStringLiteral("A."), QStringLiteral("A.")},
        {"ideographic space and CR LF", QStringLiteral("　いい\r\n"), QStringLiteral("いい。"),
         QStringLiteral("　いい。\r\n")},
    };
    for (const Case& c : cases) {
        const TranscriptChunk chunk{c.chunk, {0, text::characterCount(c.chunk)}};
        EXPECT_EQ(chunk.restoringBoundaryWhitespace(c.cleaned), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
