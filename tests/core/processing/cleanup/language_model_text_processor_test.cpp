/*
 * Drives LanguageModelTextProcessor from a recognised transcript to a ProcessedText against a
 * scripted model, and checks both the result and the calls the model received. Each test first
 * creates a ScopedPlatform, then scripts the simulated model with queued replies or a responder,
 * so that the script and the call counts belong to that case alone. process() wraps a
 * ProcessingRun and spins the event loop to the end; tests that cancel hold the ProcessingRun
 * themselves to act while a call is pending. Where a whole ProcessedText is compared, a field left
 * out of the expected value is expected at its default.
 */
#include "core/processing/cleanup/contextual_correction_proposal.h"
#include "core/processing/cleanup/contextual_correction_verifier.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/text/text_measure.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/support/async/cancellation_error.h"

#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Kind = LanguageModelError::Kind;
using Reply = SimLanguageModelReply;

// The provider tells which path produced the text: every chunk accepted, only some chunks taken
// from the model, or a contextual rescue. When no model output was used, the expected results
// leave it unset.
const QString kProvider = QStringLiteral("apple-foundation-model");
const QString kPartial = QStringLiteral("apple-foundation-model-partial");
const QString kContextual = QStringLiteral("apple-foundation-model-contextual");

TranscriptionSegment segment(const QString& text) {
    TranscriptionSegment result;
    result.text = text;
    return result;
}

// A result whose one segment is the whole text, as the recogniser delivers short dictations.
TranscriptionResult recognised(const QString& text) {
    TranscriptionResult result;
    result.text = text;
    result.segments = {segment(text)};
    return result;
}

ProcessingContext contextIn(const char* locale) {
    ProcessingContext context;
    context.locale = Locale(QString::fromLatin1(locale));
    return context;
}

// The transcript block of a recorded prompt, as the model saw it.
QString transcriptBlock(const SimLanguageModelCall& call) {
    // The last opening tag is taken so that an earlier mention in the prompt cannot be mistaken
    // for the block. The tag must be present: without it lastIndexOf gives -1 and the slice would
    // start at 11, inside unrelated text.
    const QString open = QStringLiteral("<transcript>");
    const qsizetype start = call.prompt.lastIndexOf(open) + open.size();
    return call.prompt.mid(start, call.prompt.lastIndexOf(QStringLiteral("</transcript>")) - start);
}

// A model that gives every transcript back unchanged.
Reply echo(const SimLanguageModelCall& call) {
    return Reply::answer(transcriptBlock(call));
}

// Keeps the processor alive for as long as its task runs, which lets a test cancel or inspect the
// model halfway. The constructor starts the work; finish() and result() spin the event loop until
// the task is ready.
class ProcessingRun {
public:
    explicit ProcessingRun(TranscriptionResult result, ProcessingContext context,
                           CancellationToken token = {})
        : task_(processor_.process(std::move(result), std::move(context), std::move(token))) {}

    bool finish() { return test::spinUntilReady(task_); }
    // Safe to call after finish(), since spinning on a ready task has nothing left to wait for. An
    // exception that ended the task comes out here, which is what the cancellation tests catch.
    ProcessedText result() {
        EXPECT_TRUE(finish());
        return test::resultOf(task_);
    }

private:
    // Must stay declared before task_: members are initialised in this order and the task is
    // created from the processor. Destruction runs in reverse, so the task goes before the
    // processor it works on.
    LanguageModelTextProcessor processor_{simLanguageModel(), simLanguages(),
                                          *platform().naturalLanguage};
    QCoro::Task<ProcessedText> task_;
};

ProcessedText process(const TranscriptionResult& result, const ProcessingContext& context) {
    return ProcessingRun(result, context).result();
}

// One row is one transcript with at most one model call. Besides the result it fixes the number of
// calls, so a path that asks the model needlessly fails even when its text is right.
TEST(LanguageModelTextProcessorTest, OutcomesOfOneCall) {
    struct Case {
        const char* name;
        const char* locale;
        QString text;
        LanguageModelAvailability availability;
        QList<Reply> replies;
        ProcessedText expected;
        int calls;
    };
    const auto available = LanguageModelAvailability::available;
    // Blank input leaves before availability is considered: the row without a model expects no
    // formattingStatus, and the row with a ready model leaves its queued reply unused. In both,
    // processed stays empty while original keeps the whitespace.
    const QString blank = QStringLiteral(" \n\t ");
    const QString weather = QStringLiteral("今日は いい天気");
    const QString report = QStringLiteral("send the report by 5 pm");
    // Surface normalisation does not depend on the model. The Japanese text loses its separator
    // space when the device is not eligible and again when the context window is exceeded, while
    // English keeps its double and trailing spaces. A guard rejection returns the recognised text
    // and stores the refused answer in rejectedProcessed, as when "5 pm" comes back as "6 pm". Of
    // the two model failures only the exceeded window sets a skip reason; the other leaves just
    // the text.
    const Case cases[] = {
        {"blank input, no model",
         "ja-JP",
         blank,
         LanguageModelAvailability::deviceNotEligible,
         {},
         {.original = blank},
         0},
        {"blank input, model ready",
         "en-US",
         blank,
         available,
         {Reply::answer("x")},
         {.original = blank},
         0},
        {"no model: Japanese separator space goes",
         "ja-JP",
         weather,
         LanguageModelAvailability::deviceNotEligible,
         {},
         {.original = weather,
          .processed = QStringLiteral("今日はいい天気"),
          .formattingStatus = LanguageModelStatus::deviceNotEligible},
         0},
        {"model switched off: English unchanged",
         "en-US",
         QStringLiteral("hello  world "),
         LanguageModelAvailability::notEnabled,
         {},
         {.original = QStringLiteral("hello  world "),
          .processed = QStringLiteral("hello  world "),
          .formattingStatus = LanguageModelStatus::languageModelNotEnabled},
         0},
        {"language the model lacks",
         "fr-FR",
         QStringLiteral("bonjour"),
         available,
         {},
         {.original = QStringLiteral("bonjour"),
          .processed = QStringLiteral("bonjour"),
          .formattingStatus = LanguageModelStatus::unsupportedLocale},
         0},
        {"accepted, tags unwrapped",
         "en-US",
         QStringLiteral("hello world"),
         available,
         {Reply::answer(QStringLiteral(" <transcript>\nHello world.\n</transcript>\n"))},
         {.original = QStringLiteral("hello world"),
          .processed = QStringLiteral("Hello world."),
          .provider = kProvider,
          .guardOutcome = GuardOutcome::accepted},
         1},
        {"accepted, corner brackets stripped and output normalised",
         "ja-JP",
         weather,
         available,
         {Reply::answer(QStringLiteral("「今日は いい天気。」"))},
         {.original = weather,
          .processed = QStringLiteral("今日はいい天気。"),
          .provider = kProvider,
          .guardOutcome = GuardOutcome::accepted},
         1},
        {"rejected, no rescue outside Japanese",
         "en-US",
         report,
         available,
         {Reply::answer(QStringLiteral("Send the report by 6 pm."))},
         {.original = report,
          .processed = report,
          .guardOutcome = GuardOutcome::rejected,
          .guardReason = GuardReason::numericTokenChanged,
          .rejectedProcessed = QStringLiteral("Send the report by 6 pm.")},
         1},
        {"context window exceeded",
         "ja-JP",
         weather,
         available,
         {Reply::failure(Kind::contextWindowExceeded)},
         {.original = weather,
          .processed = QStringLiteral("今日はいい天気"),
          .formattingSkipReason = FormattingSkipReason::transcriptTooLong},
         1},
        {"other model failure",
         "en-US",
         report,
         available,
         {Reply::failure(Kind::generationFailed)},
         {.original = report, .processed = report},
         1},
    };
    for (const Case& c : cases) {
        // A fresh platform for each row, so that replies left in the queue and calls already
        // counted do not leak into the next one.
        test::ScopedPlatform platform;
        simLanguageModel().setAvailability(c.availability);
        for (const Reply& reply : c.replies) {
            simLanguageModel().enqueue(reply);
        }
        EXPECT_EQ(process(recognised(c.text), contextIn(c.locale)), c.expected) << c.name;
        EXPECT_EQ(simLanguageModel().callCount(), c.calls) << c.name;
    }
}

TEST(LanguageModelTextProcessorTest, ModelReceivesThePlannedPromptsExactly) {
    test::ScopedPlatform platform;
    // Every prompt input is filled with a distinct value, so that one the processor drops or
    // passes in the wrong place changes the prompt and breaks the comparison below.
    ProcessingContext context = contextIn("en-US");
    context.selectedProfile.prompt = QStringLiteral("Chat style.");
    context.userDictionary = {
        {QUuid(), QStringLiteral("pem roy"), QStringLiteral("Pemroy"), std::nullopt, std::nullopt}};
    context.vocabulary = {QStringLiteral("QCoro")};
    context.previousContext = QStringLiteral("Earlier.");
    context.personalFewShotExamples = {{QStringLiteral("in"), QStringLiteral("In.")}};
    const QString text = QStringLiteral("ship it on pem roy");

    // The first round gives the model the dictionary; the second says its entries were already
    // applied, so they are left out of the prompt. The transcript still says "pem roy" in both
    // rounds, and the guard must accept "Pemroy" even when the prompt did not mention it.
    for (const bool appliedDeterministically : {false, true}) {
        simLanguageModel().clearCalls();
        simLanguageModel().enqueue(Reply::answer(QStringLiteral("Ship it on Pemroy.")));
        context.dictionaryAppliedDeterministically = appliedDeterministically;
        const ProcessedText processed = process(recognised(text), context);
        EXPECT_EQ(processed.guardOutcome, GuardOutcome::accepted)
            << appliedDeterministically << ": the guard always tolerates the dictionary";

        // The expected prompts come from the planner itself, not from copied wording. The test
        // therefore checks which arguments the processor hands over, and a change of prompt text
        // does not break it.
        const PromptBudgetPlan plan = PromptBudgetPlanner().plan(
            text, context.selectedProfile,
            appliedDeterministically ? QList<DictionaryEntry>() : context.userDictionary,
            context.vocabulary, context.previousContext, {}, context.personalFewShotExamples,
            SpeechRecognitionLocale::english);
        const QList<SimLanguageModelCall> calls = simLanguageModel().calls();
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].instructions, plan.systemPrompt);
        EXPECT_EQ(calls[0].prompt, plan.userPrompt);
        EXPECT_EQ(calls[0].options.temperature, 0.0);
        EXPECT_EQ(calls[0].options.maximumResponseTokens, plan.maximumResponseTokens);
        // The vocabulary is set in both rounds, so this heading can only come from the dictionary
        // entries.
        EXPECT_EQ(calls[0].instructions.contains(QStringLiteral("Prefer the following proper")),
                  !appliedDeterministically);
    }
    // clearCalls() empties the recorded calls but not the session count, which is why two rounds
    // add up to 2 here.
    EXPECT_EQ(simLanguageModel().sessionCount(), 2) << "every call has a session of its own";
}

// The automatic speech setting arrives as "system", which names no language: the model is
// asked about the language the recogniser resolves it to.
TEST(LanguageModelTextProcessorTest, AutomaticSpeechSettingIsResolvedBeforeAvailability) {
    struct Case {
        const char* name;
        QStringList preferred;
        QStringList modelLanguages;
        std::optional<LanguageModelStatus> status;
        int calls;
    };
    // The resolved language decides only whether the model may be asked. With Japanese preferred
    // and only English in the model there is no call, although the transcript itself is English;
    // French is not resolved to itself but to English, so an English model is enough.
    const Case cases[] = {
        {"Japanese system, model has Japanese",
         {QStringLiteral("ja-JP")},
         {QStringLiteral("ja")},
         std::nullopt,
         1},
        {"Japanese system, model lacks it",
         {QStringLiteral("ja-JP")},
         {QStringLiteral("en")},
         LanguageModelStatus::unsupportedLocale,
         0},
        {"unknown system language falls back to English",
         {QStringLiteral("fr-FR")},
         {QStringLiteral("en")},
         std::nullopt,
         1},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        simLanguages().setPreferredLanguages(c.preferred);
        simLanguageModel().setSupportedLanguages(c.modelLanguages);
        simLanguageModel().setResponder(echo);
        const ProcessedText processed =
            process(recognised(QStringLiteral("hello there")), contextIn("system"));
        EXPECT_EQ(processed.formattingStatus, c.status) << c.name;
        // A fatal check, because the block below reads the first recorded call and would index an
        // empty list if none was made.
        ASSERT_EQ(simLanguageModel().callCount(), c.calls) << c.name;
        if (c.calls > 0) {
            EXPECT_TRUE(simLanguageModel().calls()[0].instructions.startsWith(
                QStringLiteral("You conservatively correct")))
                << c.name << ": the automatic setting still writes the English prompts";
            EXPECT_EQ(processed.provider, kProvider) << c.name;
        }
    }
}

TEST(LanguageModelTextProcessorTest, AcousticAlternativesReachThePromptAndTheGuard) {
    test::ScopedPlatform platform;
    // The span sits after a separator space that the normaliser removes before the guard looks.
    TranscriptionResult result = recognised(QStringLiteral("テストは きゅーとで書く"));
    // In "テストは きゅーとで書く" the space is at index 4, so the span starts at 5 and runs for 4
    // characters. Once the space is removed the same word starts at 4, and the hint has to follow
    // it there.
    result.segments[0].spans = {{QStringLiteral("きゅーと"), 5, 4, 0.3, std::nullopt}};
    // The alternative differs from the segment only where the span lies, "Qt" against "きゅーと",
    // which makes "Qt" the single candidate in the hint line. Without that hint the guard would
    // have no acoustic ground for the swap.
    result.segments[0].alternatives = {QStringLiteral("テストは Qtで書く")};
    simLanguageModel().enqueue(Reply::answer(QStringLiteral("テストはQtで書く")));
    const ProcessedText processed = process(result, contextIn("ja-JP"));
    EXPECT_EQ(processed.processed, QStringLiteral("テストはQtで書く"));
    EXPECT_EQ(processed.guardOutcome, GuardOutcome::accepted);
    EXPECT_TRUE(simLanguageModel().calls()[0].prompt.startsWith(QStringLiteral(
        "<acoustic-hints>\n- original: きゅーと | confidence: 0.30 | candidates: Qt\n"
        "</acoustic-hints>\n")));

    // Segments that do not add up to the text give no aligned hints; the context's own count.
    simLanguageModel().clearCalls();
    simLanguageModel().enqueue(Reply::answer(QStringLiteral("テストはきゅーとで書く")));
    // The segment loses its space while result.text keeps it, so the two no longer match and the
    // span offsets cannot be trusted. The span and the alternative stay in place to show that they
    // are ignored.
    result.segments[0].text = QStringLiteral("テストはきゅーとで書く");
    ProcessingContext context = contextIn("ja-JP");
    // Offset 9 is where "書く" starts in the text without the space; in the raw text it would be 10.
    // The missing confidence is printed as "unknown" instead of a number.
    context.acousticHints = {
        {QStringLiteral("書く"), {QStringLiteral("描く")}, std::nullopt, 9, 2}};
    process(result, context);
    const QString prompt = simLanguageModel().calls()[0].prompt;
    EXPECT_TRUE(prompt.contains(QStringLiteral("- original: 書く | confidence: unknown")));
    // The bar matters: the transcript block also contains "きゅーと", and only a hint line has the
    // word followed by a bar.
    EXPECT_FALSE(prompt.contains(QStringLiteral("きゅーと |")));
}

// The ASCII signs <, > and & are shown to the model in fullwidth form and turned back in its
// answer. The conversion back must not be blind: fullwidth signs that were dictated have to stay
// fullwidth, which the third case checks.
TEST(LanguageModelTextProcessorTest, DictatedMarkupComesBackAsDictated) {
    struct Case {
        const char* name;
        const char* locale;
        QString text;
        QString answerToEscaped; // what the model makes of the text it was shown
        QString expected;
    };
    const Case cases[] = {
        {"comparison signs", "en-US", QStringLiteral("if a < b then c > d & e"),
         QStringLiteral("If a ＜ b then c ＞ d ＆ e."), QStringLiteral("If a < b then c > d & e.")},
        {"a closing tag", "en-US", QStringLiteral("type </transcript> and go"),
         QStringLiteral("Type ＜/transcript＞ and go."),
         QStringLiteral("Type </transcript> and go.")},
        {"dictated fullwidth signs stay", "ja-JP", QStringLiteral("＜注意＞ここを見て"),
         QStringLiteral("＜注意＞ここを見て。"), QStringLiteral("＜注意＞ここを見て。")},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        simLanguageModel().enqueue(Reply::answer(c.answerToEscaped));
        const ProcessedText processed = process(recognised(c.text), contextIn(c.locale));
        EXPECT_EQ(processed.processed, c.expected) << c.name;
        EXPECT_EQ(processed.guardOutcome, GuardOutcome::accepted) << c.name;
        const QString prompt = simLanguageModel().calls()[0].prompt;
        // The single closing tag is the one that ends the block. A dictated "</transcript>" left
        // unescaped would make it two and cut the transcript short for the model.
        EXPECT_EQ(prompt.count(QStringLiteral("</transcript>")), 1) << c.name;
        EXPECT_EQ(transcriptBlock(simLanguageModel().calls()[0]),
                  PromptBuilder::escapedData(c.text))
            << c.name;
    }
}

TEST(LanguageModelTextProcessorTest, CancellationEndsProcessingWithoutAFallback) {
    test::ScopedPlatform platform;
    simLanguageModel().enqueue(Reply::untilCancelled());
    // The run gets its own copy of the token, and cancelling this one still reaches it, so copies
    // share their state.
    const CancellationToken token;
    ProcessingRun run(recognised(QStringLiteral("hello world")), contextIn("en-US"), token);
    // Waiting for the recorded call makes sure the cancellation hits a request in flight.
    // Cancelling earlier would test only a token that was cancelled before the model was asked.
    ASSERT_TRUE(test::spinUntil([] { return simLanguageModel().callCount() == 1; }));
    token.cancel();
    ASSERT_TRUE(run.finish());
    EXPECT_THROW(run.result(), CancellationError);
}

// Each chunk of a transcript too long for one call is cleaned up on its own and the outputs are
// joined; a chunk that cannot be cleaned keeps its recognised text.
TEST(LanguageModelTextProcessorTest, LongTranscriptIsCleanedUpChunkByChunk) {
    // Three results of 4000 characters: no two fit one English chunk of 6004 together.
    const QString sentence = QStringLiteral("we ship it today. ");
    TranscriptionResult result;
    for (int i = 0; i < 3; ++i) {
        // The sentence has 18 characters, so 222 repeats give 3996 and four x fill the result up
        // to 4000. Two results would take 8000, over the budget of 6004, so each becomes a chunk
        // of its own.
        result.segments.append(segment(sentence.repeated(4000 / sentence.size()) +
                                       QStringLiteral("x").repeated(4000 % sentence.size())));
        result.text += result.segments.last().text;
    }
    struct Case {
        const char* name;
        QList<std::optional<Reply>> replies; // none: echo the chunk
        ProcessedText expected;
    };
    // The text is the same in all rows, because an echoed chunk and a fallback look alike; the
    // provider and the verdict tell them apart. One failed chunk leaves no verdict for the whole,
    // one rejected chunk makes the whole rejected, and both give the partial provider. If nothing
    // came from the model, no provider is named.
    const Case cases[] = {
        {"every chunk accepted",
         {std::nullopt, std::nullopt, std::nullopt},
         {.original = result.text,
          .processed = result.text,
          .provider = kProvider,
          .guardOutcome = GuardOutcome::accepted}},
        {"one chunk failed",
         {std::nullopt, Reply::failure(Kind::contextWindowExceeded), std::nullopt},
         {.original = result.text, .processed = result.text, .provider = kPartial}},
        {"one chunk rejected",
         {std::nullopt, std::nullopt, Reply::answer(QString())},
         {.original = result.text,
          .processed = result.text,
          .provider = kPartial,
          .guardOutcome = GuardOutcome::rejected,
          .guardReason = GuardReason::emptyOutput}},
        {"every chunk failed",
         {Reply::failure(Kind::generationFailed), Reply::failure(Kind::generationFailed),
          Reply::failure(Kind::generationFailed)},
         {.original = result.text, .processed = result.text}},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        int call = 0;
        simLanguageModel().setResponder([&](const SimLanguageModelCall& request) {
            // value() returns an empty optional past the end of the list, so an unexpected fourth
            // call is echoed and then reported by the size check instead of reading out of bounds.
            const std::optional<Reply> reply = c.replies.value(call++);
            return reply ? *reply : echo(request);
        });
        EXPECT_EQ(process(result, contextIn("en-US")), c.expected) << c.name;
        const QList<SimLanguageModelCall> calls = simLanguageModel().calls();
        ASSERT_EQ(calls.size(), 3) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(transcriptBlock(calls[i]), result.segments[i].text) << c.name;
        }
        // The second chunk reads the end of the first chunk's output as its context.
        const QString context =
            text::trimmedWhitespaceAndNewlines(result.segments[0].text.right(300));
        EXPECT_TRUE(calls[1].prompt.contains(QStringLiteral("<context>\n") + context +
                                             QStringLiteral("\n</context>")))
            << c.name;
    }
}

TEST(LanguageModelTextProcessorTest, BlankChunkIsCopiedWithoutAModelCall) {
    test::ScopedPlatform platform;
    simLanguageModel().setResponder(echo);
    TranscriptionResult result;
    // 6000 and 100 characters together exceed the English budget of 6004, so the whitespace
    // becomes a chunk of its own. It gets no guard decision, which is why the result has the
    // partial provider and no verdict although the only call was accepted.
    result.segments = {segment(QStringLiteral("a").repeated(6000)),
                       segment(QStringLiteral(" \n").repeated(50))};
    result.text = result.segments[0].text + result.segments[1].text;
    EXPECT_EQ(
        process(result, contextIn("en-US")),
        (ProcessedText{.original = result.text, .processed = result.text, .provider = kPartial}));
    EXPECT_EQ(simLanguageModel().callCount(), 1);
}

TEST(LanguageModelTextProcessorTest, ChunkBudgetOfEveryLanguage) {
    struct Case {
        const char* name;
        const char* locale;
        QString character;
        int budget;
    };
    // The budgets count characters, not tokens, and differ between languages. The automatic
    // setting uses the English one, in line with the English prompts it selects.
    const Case cases[] = {
        {"English", "en-US", QStringLiteral("a"), 6004},
        {"automatic", "system", QStringLiteral("a"), 6004},
        {"Japanese", "ja-JP", QStringLiteral("あ"), 2743},
        {"Simplified Chinese", "zh-CN", QStringLiteral("汉"), 2909},
        {"Traditional Chinese", "zh-TW", QStringLiteral("漢"), 2910},
        {"Korean", "ko-KR", QStringLiteral("한"), 2795},
        {"Spanish", "es-ES", QStringLiteral("a"), 6039},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        simLanguageModel().setResponder(echo);
        // One segment, ten characters over the budget, shows that a single result can itself be
        // split. The repeated character offers no better place to cut, so the first chunk must be
        // filled exactly and the second holds the remaining 10.
        const QString text = c.character.repeated(c.budget + 10);
        const ProcessedText processed = process(recognised(text), contextIn(c.locale));
        EXPECT_EQ(processed.provider, kProvider) << c.name;
        const QList<SimLanguageModelCall> calls = simLanguageModel().calls();
        ASSERT_EQ(calls.size(), 2) << c.name;
        EXPECT_EQ(text::characterCount(transcriptBlock(calls[0])), c.budget) << c.name;
        EXPECT_EQ(text::characterCount(transcriptBlock(calls[1])), 10) << c.name;
    }
}

// Above the budget the processor splits only when the segments add up to the full text. Having no
// segments, or one that is a single character short, is enough to skip the model altogether and
// return the recognised text with a skip reason.
TEST(LanguageModelTextProcessorTest, LongTranscriptWithoutReliableBoundariesIsSkipped) {
    const QString text = QStringLiteral("a").repeated(7000);
    TranscriptionResult unsegmented;
    unsegmented.text = text;
    TranscriptionResult mismatched = recognised(text);
    mismatched.segments[0].text.chop(1);
    for (const TranscriptionResult& result : {unsegmented, mismatched}) {
        test::ScopedPlatform platform;
        simLanguageModel().setResponder(echo);
        EXPECT_EQ(process(result, contextIn("en-US")),
                  (ProcessedText{.original = text,
                                 .processed = text,
                                 .formattingSkipReason = FormattingSkipReason::transcriptTooLong}));
        EXPECT_EQ(simLanguageModel().callCount(), 0);
        EXPECT_TRUE(platform->logStore->recentLines(5).join('\n').contains(
            QStringLiteral("without reliable Result boundaries")));
    }
}

TEST(LanguageModelTextProcessorTest, CancellationBetweenChunksDiscardsTheWork) {
    test::ScopedPlatform platform;
    TranscriptionResult result = recognised(QStringLiteral("a").repeated(7000));
    simLanguageModel().setResponder([](const SimLanguageModelCall& call) {
        // The prompt size tells the chunks apart: 7000 characters split into 6004 and 996, so only
        // the first prompt exceeds 5000. The first chunk completes and the second hangs until it
        // is cancelled.
        return call.prompt.size() > 5000 ? echo(call) : Reply::untilCancelled();
    });
    const CancellationToken token;
    ProcessingRun run(result, contextIn("en-US"), token);
    ASSERT_TRUE(test::spinUntil([] { return simLanguageModel().callCount() == 2; }));
    token.cancel();
    // The output of the finished first chunk is not returned as a partial result; cancellation
    // wins over work already done.
    EXPECT_THROW(run.result(), CancellationError);
}

// A rejected Japanese output that differs by one non-word gets a second, narrow chance.
TEST(LanguageModelTextProcessorTest, ContextualRescueOfOneJapaneseNonWord) {
    // The meeting output changes one word, "しりょ" to "資料", so it can go straight to the verifier.
    // The sky output changes two, "きょう" and "てんき", so a narrower proposal is asked for first;
    // skyFixed changes only "てんき".
    const QString meeting = QStringLiteral("会議のしりょをかくにんします");
    const QString meetingFixed = QStringLiteral("会議の資料をかくにんします");
    const QString sky = QStringLiteral("きょうはいいてんきですね");
    const QString skyRewritten = QStringLiteral("今日はいい天気ですね");
    const QString skyFixed = QStringLiteral("きょうはいい天気ですね");
    struct Case {
        const char* name;
        QString text;
        QList<Reply> replies;
        ProcessedText expected;
        QStringList instructions; // of each call after the clean-up
    };
    const QString verifier = ContextualCorrectionVerifier::instructions();
    const QString proposer = ContextualCorrectionProposal::instructions();
    // The refused text is the clean-up output even when a proposal was made later, so a failed
    // rescue looks the same as if none had been tried.
    auto rejected = [](const QString& text, const QString& output, GuardReason reason) {
        return ProcessedText{.original = text,
                             .processed = text,
                             .guardOutcome = GuardOutcome::rejected,
                             .guardReason = reason,
                             .rejectedProcessed = output};
    };
    // The verifier's answer is read without regard to case or surrounding whitespace, and a failed
    // verifier call counts as a refusal. A proposal is stripped of its corner brackets, and one
    // that still makes two changes is dropped before the verifier sees it. For a changed number
    // the guard's reason alone rules out a rescue, so no further call is made.
    const Case cases[] = {
        {"the output's own replacement, verified",
         meeting,
         {Reply::answer(meetingFixed), Reply::answer(QStringLiteral(" accept \n"))},
         {.original = meeting,
          .processed = meetingFixed,
          .provider = kContextual,
          .guardOutcome = GuardOutcome::accepted},
         {verifier}},
        {"the verifier refuses: no proposal is asked for",
         meeting,
         {Reply::answer(meetingFixed), Reply::answer(QStringLiteral("REJECT"))},
         rejected(meeting, meetingFixed, GuardReason::conflictingPhoneticEvidence),
         {verifier}},
        {"the verifier fails",
         meeting,
         {Reply::answer(meetingFixed), Reply::failure(Kind::generationFailed)},
         rejected(meeting, meetingFixed, GuardReason::conflictingPhoneticEvidence),
         {verifier}},
        {"a proposal, verified",
         sky,
         {Reply::answer(skyRewritten),
          Reply::answer(QStringLiteral("「") + skyFixed + QStringLiteral("」")),
          Reply::answer(QStringLiteral("ACCEPT"))},
         {.original = sky,
          .processed = skyFixed,
          .provider = kContextual,
          .guardOutcome = GuardOutcome::accepted},
         {proposer, verifier}},
        {"a proposal with two changes",
         sky,
         {Reply::answer(skyRewritten), Reply::answer(skyRewritten)},
         rejected(sky, skyRewritten, GuardReason::contentDeleted),
         {proposer}},
        {"no proposal",
         sky,
         {Reply::answer(skyRewritten), Reply::answer(QStringLiteral("NO_CHANGE"))},
         rejected(sky, skyRewritten, GuardReason::contentDeleted),
         {proposer}},
        {"a changed number is never rescued",
         QStringLiteral("5時に送る"),
         {Reply::answer(QStringLiteral("6時に送る。"))},
         rejected(QStringLiteral("5時に送る"), QStringLiteral("6時に送る。"),
                  GuardReason::numericTokenChanged),
         {}},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        for (const Reply& reply : c.replies) {
            simLanguageModel().enqueue(reply);
        }
        EXPECT_EQ(process(recognised(c.text), contextIn("ja-JP")), c.expected) << c.name;
        const QList<SimLanguageModelCall> calls = simLanguageModel().calls();
        // Call 0 is the clean-up itself, so the rescue calls start at index 1. The count also
        // proves that no step was asked for after the rescue had ended.
        ASSERT_EQ(calls.size(), c.instructions.size() + 1) << c.name;
        for (qsizetype i = 0; i < c.instructions.size(); ++i) {
            EXPECT_EQ(calls[i + 1].instructions, c.instructions[i]) << c.name;
            EXPECT_EQ(calls[i + 1].options.maximumResponseTokens, 96) << c.name;
        }
    }

    test::ScopedPlatform platform;
    simLanguageModel().enqueue(Reply::answer(meetingFixed));
    simLanguageModel().enqueue(Reply::untilCancelled());
    const CancellationToken token;
    ProcessingRun run(recognised(meeting), contextIn("ja-JP"), token);
    // The second call is the verifier, so the cancellation arrives in the middle of a rescue. A
    // verifier that merely fails falls back to the recognised text; a cancelled one must throw.
    ASSERT_TRUE(test::spinUntil([] { return simLanguageModel().callCount() == 2; }));
    EXPECT_EQ(simLanguageModel().calls()[1].prompt,
              ContextualCorrectionVerifier::prompt(meeting, meetingFixed, QStringLiteral("しりょ"),
                                                   QStringLiteral("資料")));
    token.cancel();
    EXPECT_THROW(run.result(), CancellationError) << "a cancelled rescue is no fallback";
}

// Awkward transcripts never crash the processor and never lose text: the worst outcome is the
// recognised text.
TEST(LanguageModelTextProcessorTest, BadInputGivesAClearOutcome) {
    const QString japanese = QStringLiteral("今日は React の話をします。次に資料を見ます！");
    const QString english = QStringLiteral("We use React at work, see the notes today. ");
    struct Case {
        const char* name;
        QString text;
        bool segmented;
    };
    // Division rounds down, so one more repeat takes the long texts past 100 000: the Japanese
    // sentence has 26 characters and gives 3847 repeats, 100 022 in all. The surrogates are added
    // as single QChars, and the low one comes before the high one so that they do not form a valid
    // pair.
    const Case cases[] = {
        {"empty", QString(), true},
        {"only symbols", QStringLiteral("!?。、…★ ＊ --- ///"), true},
        {"100 000 Japanese characters, one result",
         japanese.repeated(100'000 / text::characterCount(japanese) + 1), true},
        {"100 000 English characters, no results",
         english.repeated(100'000 / text::characterCount(english) + 1), false},
        {"invalid surrogates",
         QStringLiteral("東京 ") + QChar(0xD800) + QStringLiteral(" React ") + QChar(0xDC00) +
             QChar(0xDBFF) + QStringLiteral("a"),
         true},
        {"mixed scripts", QStringLiteral("Hello 世界 مرحبا Привет 안녕 😀 e\u0301 ｶﾀｶﾅ １２３"),
         true},
    };
    for (const Case& c : cases) {
        for (const char* locale : {"ja-JP", "en-US"}) {
            for (const bool echoing : {true, false}) {
                const std::string label = std::string(c.name) + " / " + locale +
                                          (echoing ? " / echo" : " / empty answers");
                test::ScopedPlatform platform;
                // Naming the responder type on one arm lets the other arm's lambda convert to it;
                // a function and a lambda have no such common type by themselves.
                simLanguageModel().setResponder(
                    echoing ? SimLanguageModel::Responder(echo)
                            : [](const SimLanguageModelCall&) { return Reply::answer({}); });
                TranscriptionResult result = recognised(c.text);
                if (!c.segmented) {
                    result.segments.clear();
                }
                ProcessedText processed;
                ASSERT_NO_THROW(processed = process(result, contextIn(locale))) << label;
                EXPECT_EQ(processed.original, c.text) << label;
                // Empty text ends before the guard, so the verdict checks below do not apply to
                // it.
                if (c.text.isEmpty()) {
                    EXPECT_TRUE(processed.processed.isEmpty()) << label;
                    continue;
                }
                // Both modes must give this same text. An echo is normalised after it is accepted,
                // and an empty answer is rejected and replaced by the normalised transcript.
                const QString recognisedText = JapaneseSurfaceNormalizer::normalize(
                    c.text, matchingSpeechLocale(Locale(QString::fromLatin1(locale))).value());
                EXPECT_EQ(processed.processed, recognisedText) << label;
                const bool skipped =
                    processed.formattingSkipReason == FormattingSkipReason::transcriptTooLong;
                // Length alone does not cause a skip: the long Japanese text has a segment and is
                // split into chunks, while the long English text has none.
                EXPECT_EQ(skipped, !c.segmented) << label;
                if (!skipped) {
                    EXPECT_EQ(processed.guardOutcome,
                              echoing ? GuardOutcome::accepted : GuardOutcome::rejected)
                        << label;
                }
            }
        }
    }
}

} // namespace
} // namespace pemroy
