// Translation: the engine against the `apertium` command alone as the floor (its first text,
// which starts the chain of programs, and the later ones, which find it running), the status of
// a pair, the translation hotkey to the replaced text (our own time on the simulated desktop
// with an engine that answers at once, and the whole way on a real desktop with the real
// program and engine), and the composer's requests and latency while typing.
#include "app/composition_root.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"
#include "platform/support/user_defaults.h"
#include "support/event_loop_spin.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scoped_platform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <chrono>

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

QString sample(benchmark::State& state) {
    // Up to a thousand: words; more: characters.
    const int size = static_cast<int>(state.range(0));
    return size <= 1000 ? words(size) : characters(size);
}

void BM_ApertiumCommandAlone(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const QByteArray input = sample(state).toUtf8();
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
BENCHMARK(BM_ApertiumCommandAlone)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

QString translateOnce(ApertiumTranslationEngine& engine, const QString& input) {
    QCoro::Task<QString> task = engine.translate(input, "en", "es");
    test::spinUntilReady(task);
    return test::resultOf(task);
}

// A new engine for each text: the chain of programs starts every time, as the first text
// after a while without one finds it.
void BM_EngineTranslateFirstText(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const QString input = sample(state);
    for (auto _ : state) {
        ApertiumTranslationEngine engine;
        benchmark::DoNotOptimize(translateOnce(engine, input));
    }
}
BENCHMARK(BM_EngineTranslateFirstText)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

// One engine whose chain is running already.
void BM_EngineTranslateRunning(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    ApertiumTranslationEngine engine;
    const QString input = sample(state);
    translateOnce(engine, input);
    for (auto _ : state) {
        benchmark::DoNotOptimize(translateOnce(engine, input));
    }
}
BENCHMARK(BM_EngineTranslateRunning)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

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
    const SimElementRef field = simDesktop().addElement(editor, AccessibilityRole::textArea);
    simDesktop().focus(editor, field);
    ProgramEnvironment environment;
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

// The translation hotkey pressed with xdotool over 200 selected words in an accessible Qt
// field of another application, to the field holding the translation: the real program with
// the real engine on a private desktop. The first press starts the engine's chain of programs
// (first_press_ms); the timed presses find it running.
void BM_HotkeyToReplacedText200WordsOnTheDesktop(benchmark::State& state) {
    if (!apertiumInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!desktop.available() || !sound.running()) {
        state.SkipWithError("no private desktop or sound server");
        return;
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString settingsFolder =
        QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME"))).filePath("Pemroy");
    QDir().mkpath(settingsFolder);
    {
        UserDefaults defaults(QDir(settingsFolder).filePath(QStringLiteral("Pemroy.ini")));
        ApplicationEvents events;
        SettingsStore(defaults, events)
            .setTranslationLanguagePair(
                {TranslationPairLanguage::explicitLanguage(TranslationLanguage::english),
                 TranslationLanguage::spanish});
    }
    test::RunningProgram program(environment);
    if (!program.waitFor(QStringLiteral("Registered translation hotkey"), 20000)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const QString text = words(200);
    // Microseconds from the press to the field's change, on the clock both processes share.
    const auto pressToReplaced = [&]() -> std::optional<qint64> {
        window->request(test::DesktopTool::command("activate"));
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), text},
                    {QStringLiteral("select"), QJsonArray{0, static_cast<int>(text.size())}}}));
        QThread::msleep(300);
        const qint64 pressedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+t")});
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            const QJsonObject now = window->request(test::DesktopTool::command("state"));
            // The replacement may first remove the selection: the translation is there once
            // the field holds text again.
            const QString held = now.value(QStringLiteral("text")).toString();
            if (!held.isEmpty() && held != text) {
                return now.value(QStringLiteral("changedAtUs")).toInteger() - pressedUs;
            }
            QThread::msleep(5);
        }
        return std::nullopt;
    };
    const std::optional<qint64> first = pressToReplaced();
    if (!first) {
        state.SkipWithError("the field was not replaced");
        return;
    }
    for (auto _ : state) {
        const std::optional<qint64> elapsed = pressToReplaced();
        if (!elapsed) {
            state.SkipWithError("the field was not replaced");
            return;
        }
        state.SetIterationTime(static_cast<double>(*elapsed) / 1e6);
    }
    state.counters["first_press_ms"] = static_cast<double>(*first) / 1000.0;
}
BENCHMARK(BM_HotkeyToReplacedText200WordsOnTheDesktop)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
        // As the program does when the composer opens: the engine gets ready for the
        // session's direction.
        detach(scope->translation->prepare(QStringLiteral("en"), QStringLiteral("es")));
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
