// The deterministic text work of a Japanese dictation: approved replacements, reading-based term
// correction, surface normalisation, the output guard over a model's answer and paragraphs,
// each and all together, on transcripts of 5,000 and 50,000 characters beside a plain copy of
// the same text, so that how each grows with the text can be read off against copying it.
// Every case is repeated; the median comes with the lowest and highest repetition, and with
// the pages the system had to hand out afresh per run.
#include "core/history/confirmed_correction_replacer.h"
#include "core/history/confirmed_correction_result_transformer.h"
#include "core/processing/cleanup/clean_output_guard.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/text/text_measure.h"
#include "sim_benchmark_main.h"
#include "support/sim_backends.h"

#include <sys/resource.h>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

// Recogniser-like sentences with spaces around Latin words, katakana loanwords, terms written
// slightly wrong and kana words that the approved rules below were learnt from.
const QStringList& sentences() {
    static const QStringList made = {
        QStringLiteral("今日は react の移行について話します。"),
        QStringLiteral("まず テンソルフロ のモデルを 3 つ用意して、 データベース に保存します。"),
        QStringLiteral("この関数はじぇいそんを返すので、 あいさつの前に確かめてください。"),
        QStringLiteral("ジェイソン さんが kubernetes のクラスタを 2.5 倍に増やしました。"),
        QStringLiteral("詳しくは https://a.example/docs を見てください。"),
        QStringLiteral("明日のごごに 東京タワー の近くで、 ぎっとの使い方を話しましょう！"),
        QStringLiteral("サーバー の設定は grafana で確認できますか？"),
        QStringLiteral("それから typescript の型を直して、 しあいの間にテストを全部通しました。"),
    };
    return made;
}

QString transcript(int characters) {
    QString text;
    int count = 0;
    for (int i = 0; count < characters; ++i) {
        const QString& sentence = sentences()[i % sentences().size()];
        text += sentence;
        count += text::characterCount(sentence);
    }
    return text::leftCharacters(text, characters);
}

QList<ApprovedCorrectionRule> approvedRules() {
    QList<ApprovedCorrectionRule> rules;
    for (const auto& [phrase, replacement] :
         {std::pair{QStringLiteral("じぇいそん"), QStringLiteral("JSON")},
          std::pair{QStringLiteral("ぎっと"), QStringLiteral("git")},
          std::pair{QStringLiteral("あい"), QStringLiteral("AI")}}) {
        rules.append({QUuid::createUuid(), phrase, replacement, QString(), std::nullopt, QString(),
                      QDateTime::currentDateTimeUtc()});
    }
    return rules;
}

const QStringList& vocabulary() {
    static const QStringList terms = {
        QStringLiteral("React"),        QStringLiteral("Kubernetes"),
        QStringLiteral("TypeScript"),   QStringLiteral("テンソルフロー"),
        QStringLiteral("データベース"), QStringLiteral("Grafana"),
    };
    return terms;
}

TranscriptionResult resultOf(const QString& text) {
    TranscriptionResult result;
    result.text = text;
    result.language = QStringLiteral("ja-JP");
    return result;
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Pages the system had to hand out afresh per run: memory given back between runs and taken
// again costs a fault per page, which a text of a few thousand characters never pays.
class FaultCount {
public:
    explicit FaultCount(benchmark::State& state) : state_(state), start_(minorFaults()) {}
    ~FaultCount() {
        state_.counters["page_faults"] = benchmark::Counter(
            static_cast<double>(minorFaults() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state_;
    long start_;
};

void repeated(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(5'000)
        ->Arg(50'000)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min",
            [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max",
            [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
        ->Unit(benchmark::kMicrosecond);
}

void BM_PlainCopy(benchmark::State& state) {
    const QString text = transcript(static_cast<int>(state.range(0)));
    const FaultCount faults(state);
    for (auto _ : state) {
        QString copy(text.constData(), text.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_PlainCopy)->Apply(repeated);

void BM_ApprovedRules(benchmark::State& state) {
    const ConfirmedCorrectionReplacer replacer(*platform().naturalLanguage);
    const ConfirmedCorrectionResultTransformer transformer(replacer);
    const QList<ApprovedCorrectionRule> rules = approvedRules();
    const TranscriptionResult result = resultOf(transcript(static_cast<int>(state.range(0))));
    const FaultCount faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(transformer.apply(rules, result));
    }
}
BENCHMARK(BM_ApprovedRules)->Apply(repeated);

void BM_TermCorrection(benchmark::State& state) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms(vocabulary(), naturalLanguage);
    const TranscriptionResult result = resultOf(transcript(static_cast<int>(state.range(0))));
    const FaultCount faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhoneticTermCorrector::apply(terms, result, naturalLanguage));
    }
}
BENCHMARK(BM_TermCorrection)->Apply(repeated);

void BM_SurfaceNormalizer(benchmark::State& state) {
    const QString text = transcript(static_cast<int>(state.range(0)));
    const FaultCount faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            JapaneseSurfaceNormalizer::normalize(text, SpeechRecognitionLocale::japanese));
    }
}
BENCHMARK(BM_SurfaceNormalizer)->Apply(repeated);

void BM_Paragraphs(benchmark::State& state) {
    const QString text = JapaneseSurfaceNormalizer::normalize(
        transcript(static_cast<int>(state.range(0))), SpeechRecognitionLocale::japanese);
    const FaultCount faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParagraphFormatter::paragraphed(text));
    }
}
BENCHMARK(BM_Paragraphs)->Apply(repeated);

// What the output guard gets when a model answers: the normalised transcript, and the same with
// its terminators changed and one kana word written in kanji, so that the readings around that
// change are compared.
struct GuardCase {
    QString original;
    QString answer;
};

GuardCase guardCase(const QString& transcript) {
    GuardCase made;
    made.original =
        JapaneseSurfaceNormalizer::normalize(transcript, SpeechRecognitionLocale::japanese);
    made.answer = made.original;
    made.answer.replace(QStringLiteral("ください。"), QStringLiteral("ください！"));
    const qsizetype kana = made.answer.indexOf(QStringLiteral("ごご"));
    if (kana >= 0) {
        made.answer.replace(kana, 2, QStringLiteral("午後"));
    }
    return made;
}

bool accepts(benchmark::State& state, const GuardCase& c) {
    const GuardDecision decision =
        CleanOutputGuard::evaluate(c.original, c.answer, {}, vocabulary(), {},
                                   SpeechRecognitionLocale::japanese, *platform().naturalLanguage);
    if (decision.outcome != GuardOutcome::accepted) {
        state.SkipWithError(
            qPrintable(QStringLiteral("answer rejected: ") + toRaw(*decision.reason)));
        return false;
    }
    return true;
}

void BM_OutputGuard(benchmark::State& state) {
    const GuardCase c = guardCase(transcript(static_cast<int>(state.range(0))));
    if (!accepts(state, c)) {
        return;
    }
    const FaultCount faults(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanOutputGuard::evaluate(c.original, c.answer, {}, vocabulary(),
                                                            {}, SpeechRecognitionLocale::japanese,
                                                            *platform().naturalLanguage));
    }
}
BENCHMARK(BM_OutputGuard)->Apply(repeated);

// All of them one after another, as a dictation runs them around the model's answer.
void BM_AllStages(benchmark::State& state) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    const ConfirmedCorrectionReplacer replacer(naturalLanguage);
    const ConfirmedCorrectionResultTransformer transformer(replacer);
    const QList<ApprovedCorrectionRule> rules = approvedRules();
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms(vocabulary(), naturalLanguage);
    const TranscriptionResult result = resultOf(transcript(static_cast<int>(state.range(0))));
    const FaultCount faults(state);
    for (auto _ : state) {
        const TranscriptionResult approved = transformer.apply(rules, result);
        const TranscriptionResult corrected =
            PhoneticTermCorrector::apply(terms, approved, naturalLanguage);
        const GuardCase c = guardCase(corrected.text);
        const GuardDecision decision =
            CleanOutputGuard::evaluate(c.original, c.answer, {}, vocabulary(), {},
                                       SpeechRecognitionLocale::japanese, naturalLanguage);
        benchmark::DoNotOptimize(ParagraphFormatter::paragraphed(
            decision.outcome == GuardOutcome::accepted ? c.answer : c.original));
    }
}
BENCHMARK(BM_AllStages)->Apply(repeated);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
