// Translation: the engine against the `apertium` command alone as the floor, the status of a
// pair, our own time from the translation hotkey to the replaced text (everything but the
// engine, on the simulated desktop with an engine that answers at once), and the composer's
// requests and latency while typing.
#include "app/composition_root.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

QString words(int count) {
    static const QStringList pool = {"the",     "house", "is",     "big",   "and", "we",
                                     "walk",    "to",    "school", "every", "day", "with",
                                     "friends", "under", "the",    "blue",  "sky", "today."};
    QStringList out;
    for (int i = 0; i < count; ++i) {
        out.append(pool[i % pool.size()]);
    }
    return out.join(QLatin1Char(' '));
}

QString characters(int count) {
    QString text;
    while (text.size() < count) {
        text += words(18) + QLatin1Char(' ');
    }
    return text.left(count);
}

bool apertiumInstalled() {
    return ApertiumTranslationEngine().status("en", "es") == TranslationPairStatus::installed;
}

void BM_ApertiumCommandAlone(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const QByteArray input = characters(static_cast<int>(state.range(0))).toUtf8();
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("apertium"),
                      {QStringLiteral("-u"), QStringLiteral("eng-spa")});
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_ApertiumCommandAlone)->Arg(1200)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EngineTranslate(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    ApertiumTranslationEngine engine;
    const QString input = characters(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QCoro::Task<QString> task = engine.translate(input, "en", "es");
        test::spinUntilReady(task);
        benchmark::DoNotOptimize(test::resultOf(task));
    }
}
BENCHMARK(BM_EngineTranslate)->Arg(1200)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PairStatus(benchmark::State& state) {
    ApertiumTranslationEngine engine;
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.status("en", "es"));
        benchmark::DoNotOptimize(engine.status("es", "ja"));
    }
}
BENCHMARK(BM_PairStatus)->Unit(benchmark::kMicrosecond);

// The translation hotkey to the replaced selection of 200 words, on the simulated desktop with
// an engine that answers at once: our own time.
void BM_HotkeyToReplacedText200WordsOwnTime(benchmark::State& state) {
    test::ScopedPlatform scope;
    simLanguages().setPreferredLanguages({QStringLiteral("en-US")});
    ApplicationEvents events;
    SettingsStore settings(*platform().defaults, events);
    settings.setSttLocale(SpeechRecognitionLocale::english);
    settings.setTranslationLanguagePair(
        {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
         TranslationLanguage::spanish});
    const SimApplicationRef editor = simDesktop().addApplication(100, "org.example.Editor");
    const SimElementRef field = simDesktop().addElement(editor, QStringLiteral("AXTextArea"));
    simDesktop().focus(editor, field);
    DictationOrchestrator::Environment environment;
    environment.insertionWait = [](std::chrono::milliseconds, CancellationToken token) {
        return sleepFor(0ms, std::move(token));
    };
    CompositionRoot root(*scope, environment);
    root.delegate().applicationDidFinishLaunching();
    const QString text = words(200);
    for (auto _ : state) {
        field->value = text;
        field->selection = TextRange{0, text.size()};
        simHotkeys().press(17, 0x1800);
        simHotkeys().release(17, 0x1800);
        test::spinUntil(
            [&] { return field->value != text && !root.translation().flow().isInFlight(); });
    }
}
BENCHMARK(BM_HotkeyToReplacedText200WordsOwnTime)->Unit(benchmark::kMillisecond);

// 100 edits 0.1 s apart, then the time from the last edit to the translation shown, for 200
// words through the real engine when it is installed.
void BM_ComposerTyping(benchmark::State& state) {
    test::ScopedPlatform scope;
    const bool real = apertiumInstalled();
    if (real) {
        scope->translation = std::make_unique<ApertiumTranslationEngine>();
    }
    TranslationService service(*scope->translation);
    const Localizer localizer(*scope->resources, *scope->defaults, *scope->languages);
    TranslationComposerModel model(
        service, *scope->naturalLanguage, localizer,
        [] {
            return std::optional<ResolvedTranslationLanguagePair>(
                {TranslationLanguage::english, TranslationLanguage::spanish});
        },
        {});
    const QString text = words(200);
    int requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model.beginSession(QString());
        test::spinUntil([&] { return !model.isTranslationPendingOrRunning(); });
        const qsizetype before = real ? 0 : simTranslation().requests().size();
        int edits = 0;
        QTimer typing;
        QObject::connect(&typing, &QTimer::timeout, [&] {
            ++edits;
            model.setSourceText(text.left(text.size() - 100 + edits));
            if (edits == 100) {
                typing.stop();
            }
        });
        typing.start(100ms);
        test::spinUntil([&] { return edits == 100; }, 60s);
        state.ResumeTiming();
        test::spinUntil([&] { return !model.isTranslationPendingOrRunning(); }, 60s);
        state.PauseTiming();
        requests = real ? -1 : static_cast<int>(simTranslation().requests().size() - before);
        state.ResumeTiming();
    }
    state.counters["requests"] = requests;
    state.SetLabel(real ? "apertium (requests not counted)" : "simulated engine");
}
BENCHMARK(BM_ComposerTyping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
