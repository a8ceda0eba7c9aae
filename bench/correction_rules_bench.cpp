// Approved replacements applied to transcripts of growing length with few and many rules, and
// candidate rules learnt over the labelled history at its size limit.
#include "core/history/confirmed_correction_replacer.h"
#include "core/history/correction_pattern_extractor.h"
#include "platform/language/mecab_natural_language.h"
#include "sim_benchmark_main.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

// Each rule gets its own id, and its number takes the place of %1 in both forms: for n = 7,
// "term%1" and "Term%1" give term7 and Term7. Both forms need the placeholder, or all the rules
// would carry the same text.
QList<ApprovedCorrectionRule> rules(int count, const QString& phraseForm,
                                    const QString& replacementForm) {
    QList<ApprovedCorrectionRule> made;
    for (int n = 0; n < count; ++n) {
        made.append({QUuid::createUuid(), phraseForm.arg(n), replacementForm.arg(n), QString(),
                     std::nullopt, QString(), QDateTime::currentDateTimeUtc()});
    }
    return made;
}

// Dictated-looking text of the given length in UTF-16 units, mentioning some rule phrases.
QString text(qsizetype length, const QStringList& words) {
    // The fixed seed gives the same text on every run, so timings of different builds stay
    // comparable.
    QRandomGenerator random(7);
    QString made;
    // The loop overshoots by up to one word and left() cuts the excess, so the length is exact but
    // the last word may be broken off. The list must hold at least one non-empty word, or the text
    // could not grow.
    while (made.size() < length) {
        made += words.at(random.bounded(static_cast<int>(words.size())));
    }
    return made.left(length);
}

// With ten rules, term0 to term9, only term7 is a whole rule phrase; term42 and term999 merely
// begin with term4 and term9. With a thousand rules all three are phrases.
const QStringList kEnglishWords = {
    QStringLiteral("we "),      QStringLiteral("deploy "), QStringLiteral("the "),
    QStringLiteral("service "), QStringLiteral("with "),   QStringLiteral("term7 "),
    QStringLiteral("and "),     QStringLiteral("check "),  QStringLiteral("term42 "),
    QStringLiteral("logs. "),   QStringLiteral("then "),   QStringLiteral("term999 "),
};
// The words carry no spaces, so the joined text runs on without separators. The rules made below
// cover ぎっと7, while じぇいそん42 has no rule.
const QStringList kJapaneseWords = {
    QStringLiteral("今日は"),         QStringLiteral("サービスを"), QStringLiteral("デプロイして"),
    QStringLiteral("ぎっと7"),        QStringLiteral("のログを"),   QStringLiteral("確認します。"),
    QStringLiteral("じぇいそん42を"), QStringLiteral("返す関数を"), QStringLiteral("書きました。"),
};

// Built on the first call and shared from then on. The benchmarks call it before their loops, so
// building it is not timed.
const MecabNaturalLanguage& naturalLanguage() {
    static const MecabNaturalLanguage instance;
    return instance;
}

void BM_TenRulesOn200Characters(benchmark::State& state) {
    const ConfirmedCorrectionReplacer replacer(naturalLanguage());
    const QList<ApprovedCorrectionRule> ten =
        rules(10, QStringLiteral("term%1"), QStringLiteral("Term%1"));
    const QString transcript = text(200, kEnglishWords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replacer.apply(ten, transcript));
    }
}
BENCHMARK(BM_TenRulesOn200Characters)->Unit(benchmark::kMicrosecond);

// The rule count stays at 1,000 and only the transcript grows, its length coming from the
// registered arguments.
void BM_ThousandRulesOnText(benchmark::State& state) {
    const ConfirmedCorrectionReplacer replacer(naturalLanguage());
    const QList<ApprovedCorrectionRule> thousand =
        rules(1000, QStringLiteral("term%1"), QStringLiteral("Term%1"));
    const QString transcript = text(state.range(0), kEnglishWords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replacer.apply(thousand, transcript));
    }
    // Gives the library the length to set against the time when it fits the linear growth asked
    // for at registration.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThousandRulesOnText)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ThousandRulesOnJapaneseText(benchmark::State& state) {
    const ConfirmedCorrectionReplacer replacer(naturalLanguage());
    const QList<ApprovedCorrectionRule> thousand =
        rules(1000, QStringLiteral("ぎっと%1"), QStringLiteral("git%1"));
    const QString transcript = text(state.range(0), kJapaneseWords);
    for (auto _ : state) {
        benchmark::DoNotOptimize(replacer.apply(thousand, transcript));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ThousandRulesOnJapaneseText)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// 5,000 labelled pairs of 200 characters, each with one corrected word, over 20 contexts.
void BM_CandidatesOver5000LabelledPairs(benchmark::State& state) {
    QList<LabeledTranscriptionExample> examples;
    // With 95 units on either side, a misheard word of 5 or 6 units makes a transcript of 195 or
    // 196.
    const QString before = text(95, kJapaneseWords);
    const QString after = text(95, kEnglishWords);
    const QStringList misheard = {QStringLiteral("じぇいそん"), QStringLiteral("ぎっとはぶ"),
                                  QStringLiteral("くべるねてす"), QStringLiteral("gitlab")};
    const QStringList meant = {QStringLiteral("JSON"), QStringLiteral("GitHub"),
                               QStringLiteral("Kubernetes"), QStringLiteral("GitLab")};
    for (int n = 0; n < 5000; ++n) {
        // The word repeats every 4 examples and the profile every 10, so the same combination
        // returns every 20 examples, 250 times in all. Example 0 has じぇいそん in profile0, and so
        // does example 20.
        const int word = n % 4;
        examples.append({QString::number(n), before + misheard.at(word) + after,
                         before + meant.at(word) + after, QStringLiteral("profile%1").arg(n % 10),
                         std::nullopt,
                         n % 2 == 0 ? QStringLiteral("ja-JP") : QStringLiteral("en-US"),
                         SessionLabelSource::userCorrection});
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CorrectionPatternExtractor::candidates(examples, 3));
    }
}
BENCHMARK(BM_CandidatesOver5000LabelledPairs)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
