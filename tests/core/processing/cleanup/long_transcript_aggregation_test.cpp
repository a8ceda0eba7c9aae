/*
 * Feeds hand-made chunks to LongTranscriptAggregation::aggregate and checks the joined text,
 * whether model output was used, and the combined guard verdict. No model or platform is needed.
 */
#include "core/processing/cleanup/long_transcript_aggregation.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Original and output are the same text. A reason in rejectedFor makes the chunk rejected and
// clears usedModelOutput. With judged false there is no decision at all, and rejectedFor has no
// effect.
ProcessedTranscriptChunk chunk(const char* output, std::optional<GuardReason> rejectedFor,
                               bool judged = true) {
    ProcessedTranscriptChunk result;
    result.original = QString::fromUtf8(output);
    result.output = QString::fromUtf8(output);
    if (judged) {
        result.guardDecision = GuardDecision{
            rejectedFor ? GuardOutcome::rejected : GuardOutcome::accepted, rejectedFor, {}};
        result.usedModelOutput = !rejectedFor;
    }
    return result;
}

TEST(LongTranscriptAggregationTest, JoinsOutputsAndSummarisesTheDecisions) {
    struct Case {
        const char* name;
        QList<ProcessedTranscriptChunk> chunks;
        LongTranscriptAggregation expected;
    };
    // The flag after the text is true once a single chunk used model output, so one accepted chunk
    // beside two rejected ones is enough. Outputs are joined unchanged, and a blank chunk keeps
    // its space.
    const Case cases[] = {
        {"all accepted",
         {chunk("a", std::nullopt), chunk("b", std::nullopt)},
         {QStringLiteral("ab"), true, GuardOutcome::accepted, std::nullopt}},
        {"the first rejection names the reason",
         {chunk("a", std::nullopt), chunk("b", GuardReason::urlChanged),
          chunk("c", GuardReason::emptyOutput)},
         {QStringLiteral("abc"), true, GuardOutcome::rejected, GuardReason::urlChanged}},
        {"a rejection outweighs an unjudged chunk",
         {chunk("a", std::nullopt, false), chunk("b", GuardReason::contentDeleted)},
         {QStringLiteral("ab"), false, GuardOutcome::rejected, GuardReason::contentDeleted}},
        {"an unjudged chunk leaves no verdict",
         {chunk("a", std::nullopt), chunk(" ", std::nullopt, false)},
         {QStringLiteral("a "), true, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LongTranscriptAggregation::aggregate(c.chunks), c.expected) << c.name;
    }
}

} // namespace
} // namespace pemroy
