/*
 * Runs dictated speech with file mentions in between through the composition stage, and checks
 * what reaches the text processor and how the pieces are joined again. The composition holds the
 * order of speech and mentions, while the segment list holds the transcription of each speech
 * part, so the two must correspond. A fake processor upper-cases its input, which makes it visible
 * in the final text which parts went through it. Tests set the fixture's context and base before
 * calling run, which reads both.
 */
#include "core/dictation/mention_composition_stage.h"

#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Cleans a segment by upper-casing it and records what it was given.
class RecordingProcessor : public TextProcessing {
public:
    QCoro::Task<ProcessedText> process(TranscriptionResult result, ProcessingContext context,
                                       CancellationToken) override {
        // Recorded before anything else, so calls.size() below is the number of the current call,
        // starting at 1. The provider of the first call is therefore "model-1".
        calls.push_back({result.text, context.previousContext});
        ProcessedText processed{.original = result.text, .processed = result.text.toUpper()};
        processed.provider = QStringLiteral("model-%1").arg(calls.size());
        // The second and third calls report different statuses so that tests can see which one the
        // stage keeps when it merges several results.
        if (calls.size() == 2) {
            processed.formattingStatus = LanguageModelStatus::available;
        }
        if (calls.size() == 3) {
            processed.formattingStatus = LanguageModelStatus::modelNotReady;
            processed.formattingSkipReason = FormattingSkipReason::transcriptTooLong;
        }
        co_return processed;
    }
    std::vector<std::pair<QString, std::optional<QString>>> calls;
};

TranscriptionResult segment(const QString& text) {
    TranscriptionResult result;
    result.text = text;
    result.provider = QStringLiteral("apple");
    return result;
}

class MentionCompositionStageTest : public ::testing::Test {
protected:
    ProcessedText run(const TranscriptComposition& composition,
                      const QList<TranscriptionResult>& segments) {
        // The task needs the event loop to finish, so its result is taken after the spin.
        QCoro::Task<ProcessedText> task =
            stage_.process(composition, segments, context_, base_, CancellationToken());
        EXPECT_TRUE(test::spinUntilReady(task));
        return test::resultOf(task);
    }

    test::ScopedPlatform platform_;
    RecordingProcessor processor_;
    // Built from processor_ and platform_, so it must stay declared after both: members are
    // initialised in declaration order.
    MentionCompositionStage stage_{processor_, *platform_->naturalLanguage};
    RecordingSessionContext context_;
    ProcessingContext base_;
    const FileMention readme_{QStringLiteral("docs/readme.md"), QStringLiteral("/w"),
                              QStringLiteral("w")};
};

// The base context serves the first segment only. The second gets "LOOK AT", the processed form of
// the speech before it, without the mention. The original text keeps the raw words, and the
// provider is that of the last call.
TEST_F(MentionCompositionStageTest, EachSegmentIsCleanedWithTheProcessedSpeechBeforeIt) {
    base_.previousContext = QStringLiteral("text before the caret");
    TranscriptComposition composition;
    composition.appendSpeech(QStringLiteral("look at"));
    composition.appendMention(readme_);
    composition.appendSpeech(QStringLiteral("and fix it"));
    const ProcessedText processed = run(
        composition, {segment(QStringLiteral("look at")), segment(QStringLiteral("and fix it"))});
    ASSERT_EQ(processor_.calls.size(), 2u);
    EXPECT_EQ(processor_.calls[0].second, QStringLiteral("text before the caret"));
    EXPECT_EQ(processor_.calls[1].second, QStringLiteral("LOOK AT"));
    EXPECT_EQ(processed.processed, QStringLiteral("LOOK AT @docs/readme.md AND FIX IT"));
    EXPECT_EQ(processed.original, QStringLiteral("look at @docs/readme.md and fix it"));
    EXPECT_EQ(processed.provider, QStringLiteral("model-2"));
    EXPECT_EQ(processed.formattingStatus, LanguageModelStatus::available);
    EXPECT_FALSE(processed.guardOutcome);
}

// Segments with index 0 to 3 may go to the model. Index 0 is empty and skipped, which leaves
// "one", "two" and "three"; "four" and "five" are joined in as they were spoken, hence their lower
// case.
TEST_F(MentionCompositionStageTest, OnlyTheFirstFourNonEmptySegmentsGoToTheModel) {
    TranscriptComposition composition;
    QList<TranscriptionResult> segments;
    const QStringList texts{QString(),
                            QStringLiteral("one"),
                            QStringLiteral("two"),
                            QStringLiteral("three"),
                            QStringLiteral("four"),
                            QStringLiteral("five")};
    for (const QString& text : texts) {
        composition.appendSpeech(text);
        composition.appendMention(readme_);
        segments.append(segment(text));
    }
    const ProcessedText processed = run(composition, segments);
    // The empty first segment counts in the index: "four" is the fifth.
    ASSERT_EQ(processor_.calls.size(), 3u);
    EXPECT_EQ(processor_.calls[0].first, QStringLiteral("one"));
    EXPECT_FALSE(processor_.calls[0].second);
    EXPECT_EQ(processed.processed,
              QStringLiteral("@docs/readme.md ONE @docs/readme.md TWO @docs/readme.md THREE "
                             "@docs/readme.md four @docs/readme.md five @docs/readme.md"));
    EXPECT_EQ(processed.provider, QStringLiteral("model-3"));
    // The third call reported modelNotReady, but the second's available wins. The skip reason from
    // the third call is still kept.
    EXPECT_EQ(processed.formattingStatus, LanguageModelStatus::available);
    EXPECT_EQ(processed.formattingSkipReason, FormattingSkipReason::transcriptTooLong);
}

// One speech part against two segments cannot be paired up, so the processor is not called and
// both texts come from the composition itself. The extra segment "b" does not appear.
TEST_F(MentionCompositionStageTest, AMismatchInsertsTheRecordingUnprocessed) {
    TranscriptComposition composition;
    composition.appendSpeech(QStringLiteral("a"));
    composition.appendMention(readme_);
    const ProcessedText processed =
        run(composition, {segment(QStringLiteral("a")), segment(QStringLiteral("b"))});
    EXPECT_TRUE(processor_.calls.empty());
    EXPECT_EQ(processed, (ProcessedText{.original = QStringLiteral("a @docs/readme.md"),
                                        .processed = QStringLiteral("a @docs/readme.md")}));
}

// Rules are applied before the model sees the text, and also to the fifth segment, which is past
// the model's limit. That one ends as "the README" where the model would have given "THE README".
// The mention's path contains the same phrase and must stay as it is, or it would name another
// file.
TEST_F(MentionCompositionStageTest, ApprovedRulesCorrectEverySegmentButNeverAMention) {
    ApprovedCorrectionRule rule;
    rule.id = QUuid::createUuid();
    rule.phrase = QStringLiteral("readme");
    rule.replacement = QStringLiteral("README");
    rule.approvedAt = QDateTime::currentDateTimeUtc();
    context_.approvedCorrectionRules = {rule};
    TranscriptComposition composition;
    QList<TranscriptionResult> segments;
    // Speech appended five times in a row counts as five parts even with no mention between them,
    // matching the five segments.
    for (int i = 0; i < 5; ++i) {
        composition.appendSpeech(QStringLiteral("the readme"));
        segments.append(segment(QStringLiteral("the readme")));
    }
    composition.appendMention(FileMention{QStringLiteral("readme"), QStringLiteral("/w"), {}});
    const ProcessedText processed = run(composition, segments);
    ASSERT_EQ(processor_.calls.size(), 4u);
    EXPECT_EQ(processor_.calls[0].first, QStringLiteral("the README"));
    EXPECT_TRUE(processed.processed.endsWith(QStringLiteral("the README @readme")))
        << processed.processed.toStdString();
}

} // namespace
} // namespace pemroy
