/*
 * Checks how weightedConfidence averages confidences over all spans of all segments. The two
 * builders make its input from just a confidence and a character count. An absent average must
 * stay distinct from an average of zero.
 */
#include "core/stt/transcription_result.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TranscriptionSpan span(std::optional<double> confidence, int characterCount) {
    // A negative count gives an empty text but stays negative in characterCount, so the function
    // under test really meets -5.
    return TranscriptionSpan{.text = QString(characterCount > 0 ? characterCount : 0, u'x'),
                             .characterCount = characterCount,
                             .confidence = confidence};
}

TranscriptionSegment segment(QList<TranscriptionSpan> spans) {
    return TranscriptionSegment{.spans = std::move(spans)};
}

TEST(TranscriptionResultTest, WeightedConfidence) {
    struct Case {
        const char* name;
        QList<TranscriptionSegment> segments;
        std::optional<double> expected;
    };
    // The weight is the character count, at least 1: (0.9 * 3 + 0.5 * 1) / 4 = 0.8, and (0.2 +
    // 0.6) / 2 = 0.4. Averaging each segment first would give 0.5 across segments, not 0.25.
    const std::vector<Case> cases = {
        {"no segments", {}, std::nullopt},
        {"segments without spans", {segment({}), segment({})}, std::nullopt},
        {"no span has a confidence",
         {segment({span(std::nullopt, 3)}), segment({span(std::nullopt, 1)})},
         std::nullopt},
        {"weighed by characters", {segment({span(0.9, 3), span(0.5, 1)})}, 0.8},
        {"empty span weighs one", {segment({span(0.2, 0), span(0.6, 1)})}, 0.4},
        {"negative count weighs one", {segment({span(0.2, -5), span(0.6, 1)})}, 0.4},
        {"spans without confidence are skipped",
         {segment({span(std::nullopt, 100), span(0.3, 2)})},
         0.3},
        {"across segments", {segment({span(1.0, 1)}), segment({span(0.0, 3)})}, 0.25},
        {"zero confidence still counts", {segment({span(0.0, 1)})}, 0.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> actual = TranscriptionResult::weightedConfidence(c.segments);
        // Returns on a mismatch, so the expected value is present when it is dereferenced below.
        ASSERT_EQ(actual.has_value(), c.expected.has_value()) << c.name;
        if (actual) {
            EXPECT_NEAR(*actual, *c.expected, 1e-12) << c.name;
        }
    }
}

} // namespace
} // namespace pemroy
