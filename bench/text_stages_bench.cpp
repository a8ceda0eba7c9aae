// How long the deterministic text stages of one dictation take (without the language model's
// own time): surface normalisation, reading-based term correction, the output guard and
// paragraphs, on Japanese and English transcripts of 500, 5,000 and 50,000 characters. The
// guard also on its own from 1,000 to 50,000 characters: a cleaned answer, one with an acoustic
// allowance in every sentence, and rewritten answers just within and past its edit limit.
#include "core/processing/cleanup/clean_output_guard.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/text/text_measure.h"
#include "sim_benchmark_main.h"
#include "support/sim_backends.h"

#include <QCoreApplication>

#include <algorithm>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

enum class Language { japanese, english };

SpeechRecognitionLocale localeOf(Language language) {
    return language == Language::japanese ? SpeechRecognitionLocale::japanese
                                          : SpeechRecognitionLocale::english;
}

const QStringList& vocabulary() {
    static const QStringList terms = {
        QStringLiteral("React"),          QStringLiteral("Kubernetes"),
        QStringLiteral("TypeScript"),     QStringLiteral("PostgreSQL"),
        QStringLiteral("GitHub Actions"), QStringLiteral("テンソルフロー"),
        QStringLiteral("ジェイソン"),     QStringLiteral("東京タワー"),
        QStringLiteral("データベース"),   QStringLiteral("Visual Studio Code"),
        QStringLiteral("Pemroy"),         QStringLiteral("Grafana"),
    };
    return terms;
}

// Recogniser-like sentences: spaces around Latin words, katakana loanwords, terms written
// slightly wrong, numbers and the odd link.
const QStringList& sentences(Language language) {
    static const QStringList japanese = {
        QStringLiteral("今日は react の移行について話します。"),
        QStringLiteral("まず テンソルフロ のモデルを 3 つ用意して、 データベース に保存します。"),
        QStringLiteral("ジェイソン さんが kubernetes のクラスタを 2.5 倍に増やしました。"),
        QStringLiteral("詳しくは https://a.example/docs を見てください。"),
        QStringLiteral("明日のごごに 東京タワー の近くで打ち合わせをしましょう！"),
        QStringLiteral("サーバー の設定は grafana で確認できますか？"),
        QStringLiteral("それから typescript の型を直して、 テストを全部通しました。"),
    };
    static const QStringList english = {
        QStringLiteral("Today we talk about the react migration and what it means for us. "),
        QStringLiteral("First we train three tensorflow models and store them in postgresql. "),
        QStringLiteral("Jason grew the kubernetes cluster by 2.5 times last week. "),
        QStringLiteral("The details are at https://a.example/docs if you want them. "),
        QStringLiteral("Can we meet near the tower tomorrow afternoon? "),
        QStringLiteral("The server settings can be checked in grafana, right? "),
        QStringLiteral("Then we fixed the typescript types and all the tests passed! "),
    };
    return language == Language::japanese ? japanese : english;
}

// A transcript of exactly `characters` characters.
QString transcript(Language language, int characters) {
    QString text;
    int count = 0;
    for (int i = 0; count < characters; ++i) {
        const QString& sentence = sentences(language)[i % sentences(language).size()];
        text += sentence;
        count += text::characterCount(sentence);
    }
    return text::leftCharacters(text, characters);
}

// What a model answer that the guard accepts looks like: terminators changed, one kana word
// written in kanji (so the Japanese reading test runs), content otherwise kept.
QString cleanedAnswer(Language language, const QString& text) {
    QString answer = JapaneseSurfaceNormalizer::normalize(text, localeOf(language));
    if (language == Language::japanese) {
        answer.replace(QStringLiteral("ください。"), QStringLiteral("ください！"));
        const qsizetype kana = answer.indexOf(QStringLiteral("ごご"));
        if (kana >= 0) {
            answer.replace(kana, 2, QStringLiteral("午後"));
        }
    } else {
        answer.replace(QStringLiteral("them. "), QStringLiteral("them! "));
    }
    return answer;
}

void setUp(benchmark::State& state, Language language) {
    state.SetLabel(language == Language::japanese ? "ja" : "en");
}

void BM_SurfaceNormalizer(benchmark::State& state, Language language) {
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(JapaneseSurfaceNormalizer::normalize(text, localeOf(language)));
    }
}

void BM_PhoneticTermsPerRecording(benchmark::State& state) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhoneticTermCorrector::makeTerms(vocabulary(), naturalLanguage));
    }
}

void BM_PhoneticCorrection(benchmark::State& state, Language language) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms(vocabulary(), naturalLanguage);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PhoneticTermCorrector::apply(terms, text, naturalLanguage));
    }
}

void BM_CleanOutputGuard(benchmark::State& state, Language language) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    const QString original = JapaneseSurfaceNormalizer::normalize(text, localeOf(language));
    const QString answer = cleanedAnswer(language, text);
    const GuardDecision decision = CleanOutputGuard::evaluate(
        original, answer, {}, vocabulary(), {}, localeOf(language), naturalLanguage);
    if (decision.outcome != GuardOutcome::accepted) {
        state.SkipWithError(
            qPrintable(QStringLiteral("answer rejected: ") + toRaw(*decision.reason)));
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanOutputGuard::evaluate(original, answer, {}, vocabulary(), {},
                                                            localeOf(language), naturalLanguage));
    }
}

// A made-up word of three syllables, different for every index below 8,000.
QString syllableWord(Language language, int index) {
    static const char16_t* const latin[] = {u"ba", u"ke", u"mi", u"no", u"ru", u"sa", u"te",
                                            u"vi", u"zo", u"lu", u"da", u"fe", u"gi", u"ho",
                                            u"ja", u"ko", u"pu", u"si", u"tu", u"wo"};
    static const char16_t kana[] = u"かきくけこさしすせそたちつてとなにぬねの";
    QString word;
    for (int digit = 0, rest = index; digit < 3; ++digit, rest /= 20) {
        if (language == Language::japanese) {
            word += QChar(kana[rest % 20]);
        } else {
            word += QString::fromUtf16(latin[rest % 20]);
        }
    }
    return word;
}

// How the recogniser's alternative writes that word: in katakana, or with one more letter.
QString alternativeOf(Language language, const QString& word) {
    if (language == Language::english) {
        return word + u'n';
    }
    QString katakana = word;
    for (QChar& c : katakana) {
        c = QChar(c.unicode() + 0x60);
    }
    return katakana;
}

// A transcript of at least `characters` characters with one unsure word in every sentence,
// the model's answer taking each word's acoustic alternative, and the allowances for them.
struct AcousticCase {
    QString original;
    QString answer;
    QList<GuardAllowedReplacement> allowances;
};

AcousticCase acousticCase(Language language, int characters) {
    AcousticCase result;
    int count = 0;
    for (int i = 0; count < characters; ++i) {
        const QString word = syllableWord(language, i);
        const QString before = language == Language::japanese ? QStringLiteral("今日は")
                                                              : QStringLiteral("Today the ");
        const QString after = language == Language::japanese
                                  ? QStringLiteral("の件について、みんなで話しました。")
                                  : QStringLiteral(" plan was discussed by the whole team. ");
        const int start = count + text::characterCount(before);
        const QString alternative = alternativeOf(language, word);
        result.original += before + word + after;
        result.answer += before + alternative + after;
        result.allowances.append({word, alternative, GuardReplacementSource::acousticAlternative,
                                  start, text::characterCount(word)});
        count += text::characterCount(before + word + after);
    }
    return result;
}

void BM_GuardWithAcousticAllowances(benchmark::State& state, Language language) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    setUp(state, language);
    const AcousticCase c = acousticCase(language, static_cast<int>(state.range(0)));
    const GuardDecision decision = CleanOutputGuard::evaluate(
        c.original, c.answer, {}, vocabulary(), c.allowances, localeOf(language), naturalLanguage);
    if (decision.outcome != GuardOutcome::accepted) {
        state.SkipWithError(
            qPrintable(QStringLiteral("answer rejected: ") + toRaw(*decision.reason)));
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanOutputGuard::evaluate(c.original, c.answer, {}, vocabulary(),
                                                            c.allowances, localeOf(language),
                                                            naturalLanguage));
    }
}

// An answer that keeps every word, number and link but rewrites the text around them: English
// sentences with their words in another order, Japanese ones with kana changed. `heavy` goes
// past what the guard lets through; otherwise the answer stays just within it.
QString rewrittenAnswer(Language language, const QString& text, bool heavy) {
    const QString normalized = text::trimmedWhitespaceAndNewlines(
        JapaneseSurfaceNormalizer::normalize(text, localeOf(language)));
    if (language == Language::japanese) {
        QString answer = normalized;
        const int every = heavy ? 1 : 8;
        int kanaSeen = 0;
        for (QChar& c : answer) {
            if (c.unicode() >= u'ぁ' && c.unicode() <= u'ゖ' && ++kanaSeen % every == 0) {
                c = c.unicode() == u'あ' ? QChar(u'い') : QChar(u'あ');
            }
        }
        return answer;
    }
    QStringList sentencesOut;
    for (const QString& sentence : normalized.split(QStringLiteral(". "))) {
        QStringList words = sentence.split(u' ');
        if (heavy) {
            std::reverse(words.begin(), words.end());
        } else if (words.size() >= 2) {
            words.swapItemsAt(0, 1);
        }
        sentencesOut.append(words.join(u' '));
    }
    return sentencesOut.join(QStringLiteral(". "));
}

void BM_GuardRewrittenAnswer(benchmark::State& state, Language language, bool heavy) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    const QString original = JapaneseSurfaceNormalizer::normalize(text, localeOf(language));
    const QString answer = rewrittenAnswer(language, text, heavy);
    const GuardDecision decision = CleanOutputGuard::evaluate(
        original, answer, {}, vocabulary(), {}, localeOf(language), naturalLanguage);
    const bool expected = heavy ? decision.reason == GuardReason::editDistanceExceeded
                                : decision.outcome == GuardOutcome::accepted;
    if (!expected) {
        state.SkipWithError(
            qPrintable(QStringLiteral("unexpected decision: ") +
                       (decision.reason ? toRaw(*decision.reason) : QStringLiteral("accepted"))));
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CleanOutputGuard::evaluate(original, answer, {}, vocabulary(), {},
                                                            localeOf(language), naturalLanguage));
    }
}

void BM_Paragraphs(benchmark::State& state, Language language) {
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParagraphFormatter::paragraphed(text));
    }
}

// The four stages one after another, as one dictation runs them around the model call.
void BM_AllTextStages(benchmark::State& state, Language language) {
    const NaturalLanguage& naturalLanguage = *platform().naturalLanguage;
    setUp(state, language);
    const QString text = transcript(language, static_cast<int>(state.range(0)));
    const QList<PhoneticTerm> terms =
        PhoneticTermCorrector::makeTerms(vocabulary(), naturalLanguage);
    const SpeechRecognitionLocale locale = localeOf(language);
    for (auto _ : state) {
        const QString corrected = PhoneticTermCorrector::apply(terms, text, naturalLanguage);
        const QString original = JapaneseSurfaceNormalizer::normalize(corrected, locale);
        const QString answer =
            JapaneseSurfaceNormalizer::normalize(cleanedAnswer(language, corrected), locale);
        const GuardDecision decision = CleanOutputGuard::evaluate(
            original, answer, {}, vocabulary(), {}, locale, naturalLanguage);
        benchmark::DoNotOptimize(ParagraphFormatter::paragraphed(
            decision.outcome == GuardOutcome::accepted ? answer : original));
    }
}

#define PEMROY_TEXT_BENCH(function)                                                                \
    BENCHMARK_CAPTURE(function, ja, Language::japanese)                                            \
        ->Arg(500)                                                                                 \
        ->Arg(5000)                                                                                \
        ->Arg(50000)                                                                               \
        ->Unit(benchmark::kMicrosecond);                                                           \
    BENCHMARK_CAPTURE(function, en, Language::english)                                             \
        ->Arg(500)                                                                                 \
        ->Arg(5000)                                                                                \
        ->Arg(50000)                                                                               \
        ->Unit(benchmark::kMicrosecond)

PEMROY_TEXT_BENCH(BM_SurfaceNormalizer);
PEMROY_TEXT_BENCH(BM_PhoneticCorrection);
PEMROY_TEXT_BENCH(BM_Paragraphs);
// The guard alone at the lengths a long dictation reaches.
void guardSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1'000)->Arg(5'000)->Arg(20'000)->Arg(50'000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_CleanOutputGuard, ja, Language::japanese)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_CleanOutputGuard, en, Language::english)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardWithAcousticAllowances, ja, Language::japanese)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardWithAcousticAllowances, en, Language::english)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardRewrittenAnswer, ja_within, Language::japanese, false)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardRewrittenAnswer, en_within, Language::english, false)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardRewrittenAnswer, ja_past, Language::japanese, true)->Apply(guardSizes);
BENCHMARK_CAPTURE(BM_GuardRewrittenAnswer, en_past, Language::english, true)->Apply(guardSizes);

PEMROY_TEXT_BENCH(BM_AllTextStages);
BENCHMARK(BM_PhoneticTermsPerRecording)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
