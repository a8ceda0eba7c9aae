// What one dictation costs of its own, and what the program costs to start and to keep.
//
//   Sim/KeyReleaseToInsert   a whole push-to-talk dictation on the simulated platform; the time
//                            from the key release to the moment the text is handed to the
//                            inserter, minus the recognition in between (the live result and
//                            the final pass over the file). Milliseconds per dictation.
//   Sim/HotkeyPressToFirstBuffer
//                            the dictation hotkey pressed on the simulated platform until the
//                            first microphone buffer reaches the live recognition session:
//                            hotkey dispatch, the recording's preflight, capture start and the
//                            chunk's way through the capture thread and the router.
//   Sim/StartUpToReady       the launch sequence on the simulated platform, from creating the
//                            application delegate to the ready state.
//   Linux/StartUpToReady     the real program on a private desktop: from starting the process
//                            to its dictation hotkey registered (right after ready). Reports
//                            the resident memory two seconds later, idle (idle_rss_mb).
//   Linux/KeyReleaseToInsert the real program with a microphone playing synthesised speech and
//                            the hotkey held with xdotool; from the program's own log (which has
//                            millisecond stamps): key release to the insertion started, minus
//                            the recognition (transcribing to processing).
//
// The Linux cases run only where Xvfb, dbus-daemon and pulseaudio can start.
#include "app/composition_root.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/support/async/sleep_for.h"
#include "support/event_loop_spin.h"
#include "support/manual_clock.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/sim_backends.h"
#include "support/synthesized_speech.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

namespace pemroy {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

SimSpeechRecognizerScript scriptOf(const QString& text) {
    SpeechRecognitionResult result;
    result.text.runs.append(SpeechAttributedText::Run{text});
    result.isFinal = true;
    SimSpeechRecognizerScript script;
    script.results.append(result);
    return script;
}

// ---- Simulated platform ----

DictationOrchestrator::Environment simEnvironment(test::ManualClock& clock) {
    DictationOrchestrator::Environment environment;
    environment.hotkeyClock = clock.nowFunction();
    environment.insertionWait = [](std::chrono::milliseconds, CancellationToken token) {
        return sleepFor(0ms, std::move(token));
    };
    environment.finalTranscriptionTimer = clock.sleepFunction();
    environment.presentAlert = [](const ModalAlert::Content&) {
        return ModalAlert::kFirstButtonResponse;
    };
    return environment;
}

void simDesk() {
    const SimApplicationRef editor =
        simDesktop().addApplication(100, QStringLiteral("org.example.Editor"));
    simDesktop().focus(editor, simDesktop().addElement(editor, QStringLiteral("AXTextArea")));
    simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
}

void simKeyReleaseToInsert(benchmark::State& state) {
    test::installPlatform(makeSimPlatform());
    simDesk();
    test::ManualClock clock;
    ApplicationEvents events;
    const QTemporaryDir historyFolder;
    Database history(Database::filePathIn(historyFolder.path()));
    DictationServiceSet services(platform(), events, history, simEnvironment(clock));
    DictationOrchestrator orchestrator(services.services(), simEnvironment(clock));
    std::map<DictationState, Clock::time_point> entered;
    QObject::connect(&orchestrator.stateMachine(), &DictationStateMachine::currentStateChanged,
                     &orchestrator.stateMachine(),
                     [&entered](DictationState s) { entered[s] = Clock::now(); });
    orchestrator.stateMachine().transition(DictationState::ready);
    orchestrator.hotkeyManager().registerHotkeys();

    for (auto _ : state) {
        entered.clear();
        simSpeechEngine().setRecognizerScript(scriptOf(QStringLiteral("hello world")));
        simHotkeys().press(49, 0x800);
        if (!test::spinUntil([] { return simAudioInput().isCapturing(); })) {
            state.SkipWithError("the recording did not start");
            break;
        }
        simSpeechEngine().setRecognizerScript(scriptOf(QStringLiteral("Hello from the file.")));
        for (int i = 0; i < 2; ++i) {
            simAudioInput().deliver(
                SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, 8000, 440, 0.5));
        }
        test::spinUntil([] { return simSpeechEngine().latestRecognition()->inputs().size() >= 2; });
        clock.advance(1500ms);
        const Clock::time_point released = Clock::now();
        simHotkeys().release(49, 0x800);
        if (!test::spinUntil([&entered] { return entered.count(DictationState::completed) > 0; })) {
            state.SkipWithError("the dictation did not complete");
            break;
        }
        const double own = millisecondsBetween(released, entered[DictationState::transcribing]) +
                           millisecondsBetween(entered[DictationState::processing],
                                               entered[DictationState::pasting]);
        state.SetIterationTime(own / 1000.0);
        test::spinUntil([&orchestrator] {
            return orchestrator.stateMachine().currentState() == DictationState::ready;
        });
    }
}

void simHotkeyPressToFirstBuffer(benchmark::State& state) {
    test::installPlatform(makeSimPlatform());
    simDesk();
    test::ManualClock clock;
    ApplicationEvents events;
    const QTemporaryDir historyFolder;
    Database history(Database::filePathIn(historyFolder.path()));
    DictationServiceSet services(platform(), events, history, simEnvironment(clock));
    DictationOrchestrator orchestrator(services.services(), simEnvironment(clock));
    orchestrator.stateMachine().transition(DictationState::ready);
    orchestrator.hotkeyManager().registerHotkeys();
    const PcmBuffer buffer =
        SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, 160, 440, 0.5);

    for (auto _ : state) {
        simSpeechEngine().setRecognizerScript(scriptOf(QStringLiteral("hello")));
        const Clock::time_point pressed = Clock::now();
        simHotkeys().press(49, 0x800);
        if (!test::spinUntil([] { return simAudioInput().isCapturing(); })) {
            state.SkipWithError("the recording did not start");
            break;
        }
        simAudioInput().deliver(buffer);
        if (!test::spinUntil([] {
                const auto recognition = simSpeechEngine().latestRecognition();
                return recognition && !recognition->inputs().isEmpty();
            })) {
            state.SkipWithError("the buffer did not reach the session");
            break;
        }
        state.SetIterationTime(millisecondsBetween(pressed, Clock::now()) / 1000.0);
        // Hands-free: a short press, then a second press stops it.
        simHotkeys().release(49, 0x800);
        simHotkeys().press(49, 0x800);
        simHotkeys().release(49, 0x800);
        test::spinUntil([&orchestrator] {
            return orchestrator.stateMachine().currentState() == DictationState::ready;
        });
    }
}

void simStartUpToReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::installPlatform(makeSimPlatform());
        test::ManualClock clock;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        auto root = std::make_unique<CompositionRoot>(platform(), simEnvironment(clock));
        root->delegate().applicationDidFinishLaunching();
        const double elapsed = millisecondsBetween(start, Clock::now());
        if (root->delegate().orchestrator()->stateMachine().currentState() !=
            DictationState::ready) {
            state.SkipWithError("not ready");
            break;
        }
        state.SetIterationTime(elapsed / 1000.0);
        state.PauseTiming();
        root.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// ---- The real program ----

struct RealDesk {
    test::PrivateDesktop desktop;
    std::unique_ptr<test::PrivateSoundServer> sound;

    bool available() const { return desktop.available() && sound && sound->running(); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = desktop.environment();
        environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound->server()));
        return environment;
    }
};

double residentMegabytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

void linuxStartUpToReady(benchmark::State& state, RealDesk* desk) {
    double rss = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        test::RunningProgram program(desk->environment());
        if (!program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000)) {
            state.SkipWithError("the program did not start");
            break;
        }
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000.0);
        program.readFor(2000);
        rss = std::max(rss, residentMegabytes(program.processId()));
    }
    state.counters["idle_rss_mb"] = rss;
}

void linuxKeyReleaseToInsert(benchmark::State& state, RealDesk* desk, const QByteArray* pcm) {
    const auto window =
        desk->desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    test::RunningProgram program(desk->environment());
    if (!program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000)) {
        state.SkipWithError("the program did not start");
        return;
    }
    for (auto _ : state) {
        window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
        window->request(test::DesktopTool::command("activate"));
        desk->desktop.run(QStringLiteral("xdotool"),
                          {QStringLiteral("keydown"), QStringLiteral("alt+space")});
        if (!program.waitFor(QStringLiteral("Recording with input"), 10000)) {
            desk->desktop.run(QStringLiteral("xdotool"),
                              {QStringLiteral("keyup"), QStringLiteral("alt+space")});
            state.SkipWithError("the recording did not start");
            break;
        }
        QFile microphone(desk->sound->microphonePipe());
        microphone.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
        microphone.write(*pcm);
        microphone.close();
        program.readFor(int(pcm->size() / 32) + 1200);
        desk->desktop.run(QStringLiteral("xdotool"),
                          {QStringLiteral("keyup"), QStringLiteral("alt+space")});
        const QString completed = QStringLiteral("Pipeline completed");
        if (!program.waitFor(completed, 40000)) {
            state.SkipWithError("the dictation did not complete");
            break;
        }
        // One dictation per program run: each line is the first of its kind.
        const auto last = [&program](const QString& fragment) { return program.stamp(fragment); };
        const std::optional<QDateTime> released = last(QStringLiteral("Space released"));
        const std::optional<QDateTime> transcribing = last(QStringLiteral("stage=transcribing"));
        const std::optional<QDateTime> processing = last(QStringLiteral("stage=processing"));
        const std::optional<QDateTime> inserting = last(QStringLiteral("Paste attempt started"));
        if (!released || !transcribing || !processing || !inserting) {
            state.SkipWithError("a log line is missing");
            break;
        }
        const qint64 own = released->msecsTo(*transcribing) + processing->msecsTo(*inserting);
        state.SetIterationTime(double(own) / 1000.0);
    }
}

} // namespace
} // namespace pemroy

int main(int argc, char* argv[]) {
    using namespace pemroy;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    benchmark::RegisterBenchmark("Sim/KeyReleaseToInsert", simKeyReleaseToInsert)
        ->UseManualTime()
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sim/HotkeyPressToFirstBuffer", simHotkeyPressToFirstBuffer)
        ->UseManualTime()
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sim/StartUpToReady", simStartUpToReady)
        ->UseManualTime()
        ->Iterations(20)
        ->Unit(benchmark::kMillisecond);

    RealDesk desk;
    if (desk.desktop.available() && test::PrivateSoundServer::installed()) {
        desk.sound =
            std::make_unique<test::PrivateSoundServer>(test::PrivateSoundServer::pipeMicrophone());
    }
    QTemporaryDir work;
    QByteArray pcm;
    if (desk.available() && QFile::exists(test::RunningProgram::path())) {
        pcm = test::synthesizeSpeechSamples(
            work.path(), {QStringLiteral("open the window and write a letter")}, 0.6);
        benchmark::RegisterBenchmark("Linux/StartUpToReady", linuxStartUpToReady, &desk)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Linux/KeyReleaseToInsert", linuxKeyReleaseToInsert, &desk,
                                     &pcm)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    } else {
        std::fprintf(stderr, "no private desktop, sound server or program: the Linux cases are "
                             "left out\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
