// How long prompt planning and the processor's own work take for one dictation, without the
// language model's time: the budget plan of a single call, the chunk plan and per-chunk plans of
// a long transcript, and a whole processing call against a model that answers at once (surface
// normalisation, hint alignment, planning, the guard and joining the chunks). Japanese and
// English transcripts of 500 to 50,000 characters.
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/processing/cleanup/long_transcript_chunk_planner.h"
#include "core/text/text_measure.h"
#include "platform/sim/sim_language_model.h"
#include "sim_benchmark_main.h"
#include "support/sim_backends.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

// Both localeOf() and sentences() test for japanese and treat any other value as English, so a
// third language added here needs its own branch in each of them.
enum class Language { japanese, english };

SpeechRecognitionLocale localeOf(Language language) {
    return language == Language::japanese ? SpeechRecognitionLocale::japanese
                                          : SpeechRecognitionLocale::english;
}

const QStringList& sentences(Language language) {
    // Built on the first call and kept for the process, so the returned reference stays valid and
    // later calls cost only the lookup.
    static const QStringList japanese = {
        QStringLiteral("来週の リリース に向けて 資料を まとめます。"),
        QStringLiteral("テストは Qt と GoogleTest で書いて、 3 回ずつ回しました。"),
        QStringLiteral("えーと、 その件は あした の会議で 確認しましょう！"),
        QStringLiteral("設定画面の 文言を 少し 直してください。"),
        QStringLiteral("データベース の移行は 2 時間くらい かかりそうです？"),
    };
    // Each English sentence ends in a space because recognised() joins them with nothing between;
    // the Japanese ones need no separator.
    static const QStringList english = {
        QStringLiteral("We will put the release notes together for next week. "),
        QStringLiteral("The tests are written with Qt and GoogleTest and ran 3 times each. "),
        QStringLiteral("Um, let's confirm that in the meeting tomorrow! "),
        QStringLiteral("Please fix the wording of the settings screen a little. "),
        QStringLiteral("The database migration will take about 2 hours? "),
    };
    return language == Language::japanese ? japanese : english;
}

// A recognised result of exactly `characters` characters, one recogniser segment per sentence.
TranscriptionResult recognised(Language language, int characters) {
    TranscriptionResult result;
    int count = 0;
    // The sentences repeat in order and the last one is cut to fit. For 300 English characters the
    // five sentences give 54 + 67 + 48 + 56 + 48 = 273, and a sixth segment holds the first 27
    // characters of the first sentence again. Zero characters give no segments and an empty text.
    for (int i = 0; count < characters; ++i) {
        QString sentence = sentences(language)[i % sentences(language).size()];
        const int length = text::characterCount(sentence);
        if (count + length > characters) {
            sentence = text::leftCharacters(sentence, characters - count);
        }
        TranscriptionSegment segment;
        segment.text = sentence;
        result.segments.append(segment);
        // The text is the plain concatenation of the segments, so BM_PromptPlan, which reads the
        // text, and BM_ChunkPlans, which reads the segments, work on the same transcript.
        result.text += sentence;
        count += text::characterCount(sentence);
    }
    return result;
}

// What one dictation brings along: a profile, vocabulary, dictionary, text before the caret,
// personal examples and a low-confidence stretch.
ProcessingContext dictationContext(Language language) {
    ProcessingContext context;
    context.locale = Locale(toRaw(localeOf(language)));
    context.selectedProfile.prompt = QStringLiteral("Format for a chat message.");
    for (const char* term : {"Qt", "GoogleTest", "QCoro", "SQLite", "MeCab", "ICU", "CMake",
                             "Pemroy", "PulseAudio", "AT-SPI", "Xvfb", "PocketSphinx"}) {
        context.vocabulary.append(QString::fromLatin1(term));
    }
    for (int i = 0; i < 3; ++i) {
        context.userDictionary.append({QUuid(), QStringLiteral("phrase %1").arg(i),
                                       QStringLiteral("Replacement%1").arg(i), std::nullopt,
                                       std::nullopt});
        context.personalFewShotExamples.append({QStringLiteral("example input %1").arg(i),
                                                QStringLiteral("Example input %1.").arg(i)});
    }
    context.previousContext = recognised(language, 300).text;
    // The hint is for a term that the second sample sentence contains in both languages, so it
    // concerns a word that is in the transcript even at the smallest size, 500.
    context.acousticHints = {{QStringLiteral("Qt"), {QStringLiteral("cute")}, 0.4, 8, 2}};
    return context;
}

// Answers with the transcript unchanged, cut out of the prompt. The last pair of tags is taken, so
// an earlier mention of the tag in the prompt does no harm. With the opening tag at 100, start is
// 112, and a closing tag at 140 gives the 28 characters between. The prompt must contain both
// tags.
SimLanguageModelReply echo(const SimLanguageModelCall& call) {
    const QString open = QStringLiteral("<transcript>");
    const qsizetype start = call.prompt.lastIndexOf(open) + open.size();
    return SimLanguageModelReply::answer(
        call.prompt.mid(start, call.prompt.lastIndexOf(QStringLiteral("</transcript>")) - start));
}

void BM_PromptPlan(benchmark::State& state, Language language) {
    const TranscriptionResult result = recognised(language, static_cast<int>(state.range(0)));
    const ProcessingContext context = dictationContext(language);
    const PromptBudgetPlanner planner;
    // Kept outside the loop for the label. The inputs are the same in each iteration, so the last
    // plan speaks for them all.
    bool exceeds = false;
    for (auto _ : state) {
        const PromptBudgetPlan plan =
            planner.plan(result.text, context.selectedProfile, context.userDictionary,
                         context.vocabulary, context.previousContext, context.acousticHints,
                         context.personalFewShotExamples, localeOf(language));
        exceeds = plan.mandatoryContentExceedsBudget;
        benchmark::DoNotOptimize(plan);
    }
    state.SetLabel(exceeds ? "exceeds: long path" : "one call");
}

// The long path's planning: cutting into chunks and planning every chunk's call.
void BM_ChunkPlans(benchmark::State& state, Language language) {
    const TranscriptionResult result = recognised(language, static_cast<int>(state.range(0)));
    const ProcessingContext context = dictationContext(language);
    const PromptBudgetPlanner planner;
    const SpeechRecognitionLocale locale = localeOf(language);
    // The room for transcript text in one call: the locale's limit less the system prompt built
    // from an empty profile and empty lists, less 25 more. With a limit of 4,000 and a prompt of
    // 1,500 it would be 2,475. It is worked out before the loop and so is not timed.
    const int budget = PromptBudgetPlanner::characterLimit(locale) -
                       text::characterCount(planner.promptBuilder.buildSystemPrompt(
                           Profile{}, {}, {}, locale, false, false, {})) -
                       25;
    qsizetype chunks = 0;
    for (auto _ : state) {
        const LongTranscriptChunkPlan plan =
            LongTranscriptChunkPlanner::plan(result.segments, budget);
        chunks = plan.chunks.size();
        for (const TranscriptChunk& chunk : plan.chunks) {
            // The hints are passed empty here, unlike in BM_PromptPlan; the profile, dictionary,
            // vocabulary, previous text and examples go into every chunk's plan again, so this
            // cost grows with the number of chunks.
            benchmark::DoNotOptimize(planner.plan(
                chunk.text, context.selectedProfile, context.userDictionary, context.vocabulary,
                context.previousContext, {}, context.personalFewShotExamples, locale));
        }
    }
    state.SetLabel(std::to_string(chunks) + " chunks");
}

// Everything the processor does for one dictation except waiting for the model.
void BM_ProcessWithInstantModel(benchmark::State& state, Language language) {
    const TranscriptionResult result = recognised(language, static_cast<int>(state.range(0)));
    const ProcessingContext context = dictationContext(language);
    // Must be set before the first process() call, since the processor below talks to this same
    // simulated model.
    simLanguageModel().setResponder(echo);
    LanguageModelTextProcessor processor(simLanguageModel(), *platform().languages,
                                         *platform().naturalLanguage);
    for (auto _ : state) {
        QCoro::Task<ProcessedText> task = processor.process(result, context, {});
        // The task can need the event loop to get on, so the loop turns it until the result is
        // ready. processEvents() returns when nothing is pending instead of sleeping, which keeps
        // idle waiting out of the measured time.
        while (!task.isReady()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        benchmark::DoNotOptimize(task);
        // Clearing in each iteration keeps the stored prompts from piling up over a run, which at
        // 50,000 characters would be large; the clearing itself is timed too.
        simLanguageModel().clearCalls(); // the simulated model keeps every request
    }
}

// The argument is the transcript's length in characters, read back as state.range(0). All the
// benchmarks share these sizes, so their times can be compared row by row.
void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(500)->Arg(1'000)->Arg(5'000)->Arg(20'000)->Arg(50'000)->Unit(
        benchmark::kMillisecond);
}

// The second macro argument becomes part of the name, as in BM_PromptPlan/ja/500, so a filter can
// pick one language or size.
BENCHMARK_CAPTURE(BM_PromptPlan, ja, Language::japanese)->Apply(sizes);
BENCHMARK_CAPTURE(BM_PromptPlan, en, Language::english)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ChunkPlans, ja, Language::japanese)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ChunkPlans, en, Language::english)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ProcessWithInstantModel, ja, Language::japanese)->Apply(sizes);
BENCHMARK_CAPTURE(BM_ProcessWithInstantModel, en, Language::english)->Apply(sizes);

} // namespace
} // namespace pemroy

// The platform has to be installed before the benchmarks run, because BM_ProcessWithInstantModel
// reaches the model and language services through it. A core application is enough: nothing here
// opens a window, but processEvents() needs one.
int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
