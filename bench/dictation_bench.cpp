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
//   Sim/HotkeyPressToFirstBuffer/LargestVocabulary
//                            as above, with a stored vocabulary at its size limits (100 lists
//                            of 100 terms, 1,000 rules).
//   Linux/PressToFirstAudio  the real program started anew for each iteration and left idle
//                            for three seconds, then three dictations: the press to the first
//                            audio at the recogniser, from the log, as medians with the lowest
//                            and highest (first_ms: the first dictation after a start, beside
//                            later_ms: the two after it; the first's split as below,
//                            first_press_to_capture_ms and first_capture_to_audio_ms;
//                            press_to_audio_ms: every dictation,
//                            split into the press to the capture started, press_to_capture_ms,
//                            and from there to the first audio, capture_to_audio_ms; the time is
//                            the first dictation's).
//   Linux/PressToFirstAudio/LargestVocabulary
//                            as above, with a stored vocabulary at its size limits.
//   Linux/FirstDictationAfterStart
//                            the real program started anew for each iteration and left idle
//                            for two seconds after its hotkey is registered, then three
//                            dictations of a phrase; for the first one (first_*) and the later
//                            ones (later_*), as medians with the lowest and highest: the key
//                            release to the end of the final recognition (release_to_final_ms),
//                            the press to the first audio at the live recogniser
//                            (press_to_audio_ms) and at the pass over the whole recording
//                            (press_to_pass_audio_ms), and whether the pass's result was used
//                            (final_result_used: the share of dictations). The time is the
//                            first dictation's release to final result.
//   Linux/SpareDecoderRelease
//                            the real program told to give its second decoder back after
//                            PEMROY_BENCH_SPARE_RELEASE_MS without recognition (20 s
//                            unless set; the program's own is five minutes), a burst of
//                            five dictations, then that idle time, then two more dictations: the
//                            resident memory after the burst (rss_after_burst_mb), after the idle
//                            time (rss_idle_mb) and after the two dictations (rss_after_mb); for
//                            the first dictation after the idle time and the one after it, the
//                            times of Linux/FirstDictationAfterStart (idle_first_*, idle_later_*).
//   Linux/ReleaseToFinalResult/60s, /120s
//                            one dictation of that much speech: the key release to the end of
//                            the final recognition (processing starts), and whether the
//                            whole-recording result was used or the live one stood in.
//   Linux/IdleMemory         the program idle before its first dictation and after it, a Qt
//                            Widgets window of the tests' helper on the same desktop, and
//                            pocketsphinx_continuous decoding speech with the same model; the
//                            decoders a dictation leaves loaded, measured in this process by
//                            two recognitions of the same speech at once (decoders_mb), and
//                            what is left as the program's own share (own_share_mb: after the
//                            dictation, less the Qt window and the decoders).
//   Linux/MemoryAfterLongDictation
//                            the real program after a short dictation and 10 s idle
//                            (idle_rss_mb), then one dictation of 120 s of speech: the resident
//                            memory a second after it (after_dictation_rss_mb), after 10 s more
//                            idle (settled_rss_mb) and what the long dictation left behind
//                            (kept_mb: settled less idle), beside the peak of
//                            pocketsphinx_continuous over the same speech (command_peak_rss_mb).
//                            The speech goes on with pauses of 0.15 s, too short to end an
//                            utterance, as a speaker who does not stop does.
//   Linux/MemoryOverDictations/AccessibilityPath, /PastePath
//                            the real program doing PEMROY_BENCH_DICTATIONS dictations (500
//                            unless set) of a short phrase: resident memory after the 20th and
//                            after the last (rss_growth_kb), and idle before the first and
//                            after the last (idle_rss_mb, rss_after_mb); the log messages the
//                            program's bounded list of recent messages gained in between
//                            (log_records_added, log_text_added_kb: their text in UTF-8).
//
// The Linux cases run only where Xvfb, dbus-daemon and pulseaudio can start. Their microphone
// delivers all the time, silence between the speech it plays, as a real one does.
#include "app/composition_root.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_speech_engine.h"
#include "support/event_loop_spin.h"
#include "support/manual_clock.h"
#include "support/paced_microphone.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/sim_backends.h"
#include "support/sim_dictation.h"
#include "support/synthesized_speech.h"

#include "core/coding/settings_keys.h"
#include "core/localization/localizer.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_provider.h"
#include "largest_vocabulary.h"
#include "platform/support/log_record_list.h"
#include "platform/support/wav_file_writer.h"
#include "sample_statistics.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemroy {
namespace {

// Whether the program started and took its hotkey; else the benchmark is marked as failed.
bool readyOrSkipped(benchmark::State& state, test::RunningProgram& program) {
    if (program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000)) {
        return true;
    }
    state.SkipWithError("the program did not start");
    return false;
}

constexpr HotkeyConfiguration kHotkey = SettingsStore::kDefaultHotkey;

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// ---- Simulated platform ----

void simDesk() {
    const SimApplicationRef editor =
        simDesktop().addApplication(100, QStringLiteral("org.example.Editor"));
    simDesktop().focus(editor, simDesktop().addElement(editor, AccessibilityRole::textArea));
    simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
}

void simKeyReleaseToInsert(benchmark::State& state) {
    test::installPlatform(makeSimPlatform());
    simDesk();
    test::ManualClock clock;
    ApplicationEvents events;
    const QTemporaryDir historyFolder;
    Database history(Database::filePathIn(historyFolder.path()));
    ProgramServices program(platform(), events, test::simDictationEnvironment(clock));
    DictationServiceSet services(platform(), program, history,
                                 test::simDictationEnvironment(clock));
    DictationOrchestrator orchestrator(services.services(), test::simDictationEnvironment(clock));
    std::map<DictationState, Clock::time_point> entered;
    QObject::connect(&program.stateMachine, &DictationStateMachine::currentStateChanged,
                     &program.stateMachine,
                     [&entered](DictationState s) { entered[s] = Clock::now(); });
    program.stateMachine.transition(DictationState::ready);
    program.hotkeys.registerHotkeys();

    for (auto _ : state) {
        entered.clear();
        simSpeechEngine().setRecognizerScript(test::finalScriptOf(QStringLiteral("hello world")));
        simHotkeys().press(kHotkey.keyCode, kHotkey.modifierFlags);
        if (!test::spinUntil([] { return simAudioInput().isCapturing(); })) {
            state.SkipWithError("the recording did not start");
            break;
        }
        simSpeechEngine().setRecognizerScript(
            test::finalScriptOf(QStringLiteral("Hello from the file.")));
        for (int i = 0; i < 2; ++i) {
            simAudioInput().deliver(
                SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, 8000, 440, 0.5));
        }
        test::spinUntil([] {
            return test::latestLiveRecognition() &&
                   test::latestLiveRecognition()->inputs().size() >= 2;
        });
        clock.advance(1500ms);
        const Clock::time_point released = Clock::now();
        simHotkeys().release(kHotkey.keyCode, kHotkey.modifierFlags);
        if (!test::spinUntil([&entered] { return entered.count(DictationState::completed) > 0; })) {
            state.SkipWithError("the dictation did not complete");
            break;
        }
        const double own = millisecondsBetween(released, entered[DictationState::transcribing]) +
                           millisecondsBetween(entered[DictationState::processing],
                                               entered[DictationState::pasting]);
        state.SetIterationTime(own / 1000.0);
        test::spinUntil(
            [&program] { return program.stateMachine.currentState() == DictationState::ready; });
    }
}

void simHotkeyPressToFirstBuffer(benchmark::State& state, bool withLargestVocabulary) {
    test::installPlatform(makeSimPlatform());
    simDesk();
    test::ManualClock clock;
    ApplicationEvents events;
    if (withLargestVocabulary) {
        SettingsStore(*platform().defaults, events)
            .replaceVocabularyDocument(
                // A list and rules for the editor the dictations go to.
                largestVocabulary(QStringLiteral("org.example.Editor"),
                                  QStringLiteral("org.example.Editor")));
    }
    const QTemporaryDir historyFolder;
    Database history(Database::filePathIn(historyFolder.path()));
    ProgramServices program(platform(), events, test::simDictationEnvironment(clock));
    DictationServiceSet services(platform(), program, history,
                                 test::simDictationEnvironment(clock));
    DictationOrchestrator orchestrator(services.services(), test::simDictationEnvironment(clock));
    program.stateMachine.transition(DictationState::ready);
    program.hotkeys.registerHotkeys();
    const PcmBuffer buffer =
        SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, 160, 440, 0.5);

    for (auto _ : state) {
        simSpeechEngine().setRecognizerScript(test::finalScriptOf(QStringLiteral("hello")));
        const Clock::time_point pressed = Clock::now();
        simHotkeys().press(kHotkey.keyCode, kHotkey.modifierFlags);
        if (!test::spinUntil([] { return simAudioInput().isCapturing(); })) {
            state.SkipWithError("the recording did not start");
            break;
        }
        simAudioInput().deliver(buffer);
        if (!test::spinUntil([] {
                const auto recognition = test::latestLiveRecognition();
                return recognition && !recognition->inputs().isEmpty();
            })) {
            state.SkipWithError("the buffer did not reach the session");
            break;
        }
        state.SetIterationTime(millisecondsBetween(pressed, Clock::now()) / 1000.0);
        // Hands-free: a short press, then a second press stops it.
        simHotkeys().release(kHotkey.keyCode, kHotkey.modifierFlags);
        simHotkeys().press(kHotkey.keyCode, kHotkey.modifierFlags);
        simHotkeys().release(kHotkey.keyCode, kHotkey.modifierFlags);
        test::spinUntil(
            [&program] { return program.stateMachine.currentState() == DictationState::ready; });
    }
}

void simStartUpToReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        test::installPlatform(makeSimPlatform());
        test::ManualClock clock;
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        auto root =
            std::make_unique<CompositionRoot>(platform(), test::simDictationEnvironment(clock));
        root->delegate().applicationDidFinishLaunching();
        const double elapsed = millisecondsBetween(start, Clock::now());
        if (root->programServices().stateMachine.currentState() != DictationState::ready) {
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
    std::unique_ptr<test::PacedMicrophone> microphone;

    bool available() const {
        return desktop.available() && sound && sound->running() && microphone &&
               microphone->available();
    }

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
        if (!readyOrSkipped(state, program)) {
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
    if (!readyOrSkipped(state, program)) {
        return;
    }
    for (auto _ : state) {
        window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
        window->request(test::DesktopTool::command("activate"));
        desk->desktop.run(QStringLiteral("xdotool"),
                          {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")});
        if (!program.waitFor(QStringLiteral("Recording with input"), 10000)) {
            desk->desktop.run(QStringLiteral("xdotool"),
                              {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
            state.SkipWithError("the recording did not start");
            break;
        }
        desk->microphone->play(*pcm);
        program.readFor(int(pcm->size() / 32) + 1200);
        desk->desktop.run(QStringLiteral("xdotool"),
                          {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
        const QString completed = QStringLiteral("Pipeline completed");
        if (!program.waitFor(completed, 40000)) {
            state.SkipWithError("the dictation did not complete");
            break;
        }
        // One dictation per program run: each line is the first of its kind.
        const auto last = [&program](const QString& fragment) { return program.stamp(fragment); };
        const std::optional<QDateTime> released = last(QStringLiteral("Dictation hotkey released"));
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

// ---- Dictations of the real program ----

// How many lines of the log hold the fragment.
qsizetype lineCount(const test::RunningProgram& program, const QString& fragment) {
    return program.log().count(fragment);
}

// The stamp of the n-th line (from 0) holding the fragment, and of the line after it that
// holds `next` when that is given (the first such line, or the one `skipping` later).
std::optional<QDateTime> nthStamp(const test::RunningProgram& program, const QString& fragment,
                                  qsizetype n, const QString& next = {}, qsizetype skipping = 0) {
    qsizetype seen = 0;
    bool found = false;
    for (const QString& line : program.log().split(QLatin1Char('\n'))) {
        if (!found && line.contains(fragment) && seen++ == n) {
            found = true;
            if (next.isEmpty()) {
                return QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0),
                                             Qt::ISODateWithMs);
            }
        } else if (found && line.contains(next) && skipping-- == 0) {
            return QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs);
        }
    }
    return std::nullopt;
}

bool waitForCount(test::RunningProgram& program, const QString& fragment, qsizetype count,
                  int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (lineCount(program, fragment) < count) {
        if (deadline.hasExpired()) {
            return false;
        }
        program.readFor(20);
    }
    return true;
}

const QString kPressed = QStringLiteral("Dictation hotkey pressed");
const QString kReleased = QStringLiteral("Dictation hotkey released");
const QString kRecording = QStringLiteral("Recording with input");
const QString kFirstAudio = QStringLiteral("Speech recognition started with the first audio");
const QString kProcessing = QStringLiteral("Pipeline stage=processing");
const QString kCompleted = QStringLiteral("Pipeline completed");
const QString kFailed = QStringLiteral("Error: ");
const QString kFinalUsed = QStringLiteral("Pipeline finalTranscriptionReady");
// Dictations after each start of the program when timing the press.
constexpr int kDictationsPerStart = 3;
constexpr int kFirstPressAfterStartMs = 3000;

qsizetype endedDictations(const test::RunningProgram& program) {
    return lineCount(program, kCompleted) + lineCount(program, kFailed);
}

// One push-to-talk dictation: the hotkey held while the microphone plays the samples (at the
// pace of speech), released a moment after; returns once the dictation has ended.
bool dictateOnce(RealDesk& desk, test::RunningProgram& program, const QByteArray& pcm) {
    const qsizetype recordings = lineCount(program, kRecording);
    const qsizetype ended = endedDictations(program);
    desk.desktop.run(QStringLiteral("xdotool"),
                     {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+space")});
    if (!waitForCount(program, kRecording, recordings + 1, 10000)) {
        desk.desktop.run(QStringLiteral("xdotool"),
                         {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
        return false;
    }
    desk.microphone->play(pcm);
    // 32 bytes of 16 kHz mono samples a millisecond.
    program.readFor(int(pcm.size() / 32) + 400);
    desk.microphone->waitUntilPlayed();
    program.readFor(200);
    desk.desktop.run(QStringLiteral("xdotool"),
                     {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+space")});
    // A long recording takes a while to recognise on a loaded machine.
    return test::spinUntil(
        [&program, ended] {
            program.readFor(10);
            return endedDictations(program) > ended;
        },
        std::chrono::seconds(60) + std::chrono::milliseconds(pcm.size() / 32));
}

// What the program's bounded list of recent messages holds, read off its log: the newest
// messages up to the list's capacity, and their text in UTF-8.
struct LoggedMessages {
    qsizetype records = 0;
    qint64 textBytes = 0;
};

LoggedMessages messagesKept(const test::RunningProgram& program) {
    // The logger's lines: "<time> [<level>] <subsystem>/<category>: <message>".
    const QStringList lines = program.log().split(QLatin1Char('\n'));
    LoggedMessages kept;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (kept.records >= qsizetype(LogRecordList::kDefaultCapacity)) {
            break;
        }
        if (line->section(QLatin1Char(' '), 1, 1).startsWith(QLatin1Char('[')) &&
            line->contains(QStringLiteral(": "))) {
            ++kept.records;
            kept.textBytes += line->section(QStringLiteral(": "), 1).toUtf8().size();
        }
    }
    return kept;
}

// The end of the program's log, for a dictation that went wrong.
void reportLogTail(const test::RunningProgram& program) {
    const QStringList lines = program.log().split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(std::max<qsizetype>(0, lines.size() - 25))) {
        std::fprintf(stderr, "  | %s\n", qPrintable(line));
    }
}

// The largest vocabulary in the settings file of the program on the private desktop while it
// lives; the other settings there are left as they are.
class StoredLargestVocabulary {
public:
    explicit StoredLargestVocabulary(const RealDesk& desk) : defaults_(settingsFile(desk)) {
        ApplicationEvents events;
        SettingsStore(defaults_, events)
            .replaceVocabularyDocument(largestVocabulary(QStringLiteral("org.example.Editor"),
                                                         QStringLiteral("org.example.Editor")));
    }
    ~StoredLargestVocabulary() { defaults_.remove(settings_keys::vocabularyDocument); }
    StoredLargestVocabulary(const StoredLargestVocabulary&) = delete;
    StoredLargestVocabulary& operator=(const StoredLargestVocabulary&) = delete;

private:
    static QString settingsFile(const RealDesk& desk) {
        const QDir folder(QDir(desk.environment().value(QStringLiteral("XDG_CONFIG_HOME")))
                              .filePath(QStringLiteral("Pemroy")));
        QDir().mkpath(folder.path());
        return folder.filePath(QStringLiteral("Pemroy.ini"));
    }

    UserDefaults defaults_;
};

void linuxPressToFirstAudio(benchmark::State& state, RealDesk* desk, const QByteArray* pcm,
                            bool withLargestVocabulary) {
    const std::unique_ptr<StoredLargestVocabulary> vocabulary =
        withLargestVocabulary ? std::make_unique<StoredLargestVocabulary>(*desk) : nullptr;
    std::vector<double> firsts;
    std::vector<double> laters;
    std::vector<double> toAudio;
    std::vector<double> toCapture;
    std::vector<double> captureToAudio;
    std::vector<double> firstToCapture;
    std::vector<double> firstCaptureToAudio;
    // One window for every start: a window starting up just before the first press would
    // take the processor from that press alone.
    const auto window =
        desk->desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    for (auto _ : state) {
        test::RunningProgram program(desk->environment());
        if (!readyOrSkipped(state, program)) {
            break;
        }
        // Some time passes between start-up and the first press: three seconds, the soonest
        // a user pressed in the runs that found the first press slow.
        program.readFor(kFirstPressAfterStartMs);
        for (int i = 0; i < kDictationsPerStart; ++i) {
            window->request(test::DesktopTool::command("activate"));
            if (!dictateOnce(*desk, program, *pcm)) {
                reportLogTail(program);
                state.SkipWithError("the dictation did not complete");
                return;
            }
            const auto pressed = nthStamp(program, kPressed, i);
            const auto capturing = nthStamp(program, kPressed, i, kRecording);
            const auto heard = nthStamp(program, kPressed, i, kFirstAudio);
            if (!pressed || !capturing || !heard) {
                state.SkipWithError("a log line is missing");
                return;
            }
            toAudio.push_back(double(pressed->msecsTo(*heard)));
            toCapture.push_back(double(pressed->msecsTo(*capturing)));
            captureToAudio.push_back(double(capturing->msecsTo(*heard)));
            (i == 0 ? firsts : laters).push_back(toAudio.back());
            if (i == 0) {
                firstToCapture.push_back(toCapture.back());
                firstCaptureToAudio.push_back(captureToAudio.back());
            }
        }
        state.SetIterationTime(firsts.back() / 1000.0);
    }
    bench::reportSpread(state, "first_ms", firsts);
    bench::reportSpread(state, "first_press_to_capture_ms", firstToCapture);
    bench::reportSpread(state, "first_capture_to_audio_ms", firstCaptureToAudio);
    bench::reportSpread(state, "later_ms", laters);
    bench::reportSpread(state, "press_to_audio_ms", toAudio);
    bench::reportSpread(state, "press_to_capture_ms", toCapture);
    bench::reportSpread(state, "capture_to_audio_ms", captureToAudio);
}

// The times of the n-th dictation (from 0) of a program, read off its log.
struct DictationTimes {
    double releaseToFinalMs = 0;
    double pressToAudioMs = 0;
    double pressToPassAudioMs = 0;
};

std::optional<DictationTimes> dictationTimes(const test::RunningProgram& program, qsizetype n) {
    const auto pressed = nthStamp(program, kPressed, n);
    // Both recognisers log their first audio: the live one first, then the pass.
    const auto heard = nthStamp(program, kPressed, n, kFirstAudio);
    const auto passHeard = nthStamp(program, kPressed, n, kFirstAudio, 1);
    const auto released = nthStamp(program, kReleased, n);
    const auto recognised = nthStamp(program, kReleased, n, kProcessing);
    if (!pressed || !heard || !passHeard || !released || !recognised) {
        return std::nullopt;
    }
    return DictationTimes{double(released->msecsTo(*recognised)), double(pressed->msecsTo(*heard)),
                          double(pressed->msecsTo(*passHeard))};
}

// Samples of named figures, reported as medians with their spread.
using FigureSamples = std::map<std::string, std::vector<double>>;

void addDictationTimes(FigureSamples& samples, const std::string& prefix,
                       const DictationTimes& times, bool finalResultUsed) {
    samples[prefix + "release_to_final_ms"].push_back(times.releaseToFinalMs);
    samples[prefix + "press_to_audio_ms"].push_back(times.pressToAudioMs);
    samples[prefix + "press_to_pass_audio_ms"].push_back(times.pressToPassAudioMs);
    samples[prefix + "final_result_used"].push_back(finalResultUsed ? 1 : 0);
}

void reportFigures(benchmark::State& state, const FigureSamples& samples) {
    for (const auto& [name, values] : samples) {
        if (name.ends_with("final_result_used")) {
            double used = 0;
            for (const double value : values) {
                used += value;
            }
            state.counters[name] = used / double(values.size());
        } else {
            bench::reportSpread(state, name, values);
        }
    }
}

// One dictation of the program that has had `done` dictations; its times, none when it failed.
std::optional<DictationTimes> timedDictation(RealDesk& desk, test::RunningProgram& program,
                                             const QByteArray& pcm, qsizetype done,
                                             bool& finalResultUsed) {
    const qsizetype finalUsedBefore = lineCount(program, kFinalUsed);
    if (!dictateOnce(desk, program, pcm)) {
        reportLogTail(program);
        return std::nullopt;
    }
    finalResultUsed = lineCount(program, kFinalUsed) > finalUsedBefore;
    return dictationTimes(program, done);
}

void linuxFirstDictationAfterStart(benchmark::State& state, RealDesk* desk, const QByteArray* pcm) {
    FigureSamples samples;
    for (auto _ : state) {
        test::RunningProgram program(desk->environment());
        if (!readyOrSkipped(state, program)) {
            break;
        }
        program.readFor(2000);
        const auto window = desk->desktop.start(QStringLiteral("window"),
                                                test::PrivateDesktop::withQtAccessibility());
        for (int i = 0; i < kDictationsPerStart; ++i) {
            window->request(
                test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
            window->request(test::DesktopTool::command("activate"));
            bool finalResultUsed = false;
            const std::optional<DictationTimes> times =
                timedDictation(*desk, program, *pcm, i, finalResultUsed);
            if (!times) {
                state.SkipWithError("a dictation did not complete or a log line is missing");
                return;
            }
            addDictationTimes(samples, i == 0 ? "first_" : "later_", *times, finalResultUsed);
            if (i == 0) {
                state.SetIterationTime(times->releaseToFinalMs / 1000.0);
            }
        }
    }
    reportFigures(state, samples);
}

constexpr int kBurstDictations = 5;

// The idle time after which the program under the benchmark gives its second decoder back:
// shorter than the program's own, so that a run does not wait minutes for it.
int benchSpareReleaseMs() {
    bool valid = false;
    const int set = qEnvironmentVariableIntValue("PEMROY_BENCH_SPARE_RELEASE_MS", &valid);
    return valid && set >= 0 ? set : 20000;
}

void linuxSpareDecoderRelease(benchmark::State& state, RealDesk* desk, const QByteArray* pcm) {
    const int spareReleaseMs = benchSpareReleaseMs();
    FigureSamples samples;
    for (auto _ : state) {
        QProcessEnvironment environment = desk->environment();
        environment.insert(QStringLiteral("PEMROY_SPARE_DECODER_RELEASE_MS"),
                           QString::number(spareReleaseMs));
        test::RunningProgram program(environment);
        if (!readyOrSkipped(state, program)) {
            break;
        }
        program.readFor(2000);
        const auto window = desk->desktop.start(QStringLiteral("window"),
                                                test::PrivateDesktop::withQtAccessibility());
        qsizetype done = 0;
        const auto dictate = [&](const std::string& prefix) {
            window->request(
                test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
            window->request(test::DesktopTool::command("activate"));
            bool finalResultUsed = false;
            const std::optional<DictationTimes> times =
                timedDictation(*desk, program, *pcm, done++, finalResultUsed);
            if (times && !prefix.empty()) {
                addDictationTimes(samples, prefix, *times, finalResultUsed);
            }
            return times.has_value();
        };
        bool dictated = true;
        for (int i = 0; i < kBurstDictations && dictated; ++i) {
            dictated = dictate({});
        }
        program.readFor(2000);
        samples["rss_after_burst_mb"].push_back(residentMegabytes(program.processId()));
        program.readFor(spareReleaseMs + 3000);
        samples["rss_idle_mb"].push_back(residentMegabytes(program.processId()));
        const Clock::time_point start = Clock::now();
        dictated = dictated && dictate("idle_first_") && dictate("idle_later_");
        if (!dictated) {
            state.SkipWithError("a dictation did not complete or a log line is missing");
            return;
        }
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000.0);
        program.readFor(2000);
        samples["rss_after_mb"].push_back(residentMegabytes(program.processId()));
    }
    state.counters["spare_release_s"] = spareReleaseMs / 1000.0;
    reportFigures(state, samples);
}

// About `seconds` of speech: sentences with pauses of `pauseSeconds`, repeated.
QByteArray speechOfLength(const QString& directory, int seconds, double pauseSeconds = 0.5) {
    const QStringList sentences = {
        QStringLiteral("open the window and write a letter to the team"),
        QStringLiteral("the meeting moved to thursday afternoon at three"),
        QStringLiteral("please send the report before noon tomorrow"),
        QStringLiteral("we should check the numbers again next week"),
        QStringLiteral("the new version fixes the problem with the printer"),
    };
    QByteArray once = test::synthesizeSpeechSamples(directory, sentences, pauseSeconds);
    QByteArray pcm;
    const qsizetype wanted = qsizetype(seconds) * 32000;
    while (pcm.size() < wanted) {
        pcm += once;
    }
    // Whole samples only.
    pcm.truncate(wanted);
    return pcm;
}

void linuxReleaseToFinalResult(benchmark::State& state, RealDesk* desk, const QByteArray* pcm) {
    const auto window =
        desk->desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    test::RunningProgram program(desk->environment());
    if (!readyOrSkipped(state, program)) {
        return;
    }
    program.readFor(2000);
    qsizetype done = 0;
    for (auto _ : state) {
        window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
        window->request(test::DesktopTool::command("activate"));
        const qsizetype finalUsedBefore = lineCount(program, kFinalUsed);
        if (!dictateOnce(*desk, program, *pcm)) {
            reportLogTail(program);
            state.SkipWithError("the dictation did not complete");
            break;
        }
        const auto released = nthStamp(program, kReleased, done);
        const auto processing = nthStamp(program, kReleased, done, kProcessing);
        ++done;
        if (!released || !processing) {
            state.SkipWithError("a log line is missing");
            break;
        }
        state.SetIterationTime(double(released->msecsTo(*processing)) / 1000.0);
        state.counters["final_result_used"] =
            lineCount(program, kFinalUsed) > finalUsedBefore ? 1 : 0;
    }
}

void linuxMemoryOverDictations(benchmark::State& state, RealDesk* desk, const QByteArray* pcm,
                               bool throughAccessibility) {
    const int dictations = qEnvironmentVariableIsSet("PEMROY_BENCH_DICTATIONS")
                               ? qEnvironmentVariableIntValue("PEMROY_BENCH_DICTATIONS")
                               : 500;
    const auto window = throughAccessibility
                            ? desk->desktop.start(QStringLiteral("window"),
                                                  test::PrivateDesktop::withQtAccessibility())
                            : desk->desktop.start(QStringLiteral("window"));
    for (auto _ : state) {
        test::RunningProgram program(desk->environment());
        if (!readyOrSkipped(state, program)) {
            break;
        }
        program.readFor(2000);
        state.counters["idle_rss_mb"] = residentMegabytes(program.processId());
        double afterWarmUp = 0;
        LoggedMessages keptAfterWarmUp;
        const Clock::time_point start = Clock::now();
        for (int i = 1; i <= dictations; ++i) {
            window->request(
                test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
            window->request(test::DesktopTool::command("activate"));
            if (!dictateOnce(*desk, program, *pcm)) {
                reportLogTail(program);
                state.SkipWithError("a dictation did not complete");
                return;
            }
            if (i == 20) {
                program.readFor(1000);
                afterWarmUp = residentMegabytes(program.processId());
                keptAfterWarmUp = messagesKept(program);
            }
        }
        program.readFor(2000);
        const double after = residentMegabytes(program.processId());
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000.0 / dictations);
        state.counters["rss_after_mb"] = after;
        state.counters["rss_growth_kb"] = (after - afterWarmUp) * 1024.0;
        state.counters["rss_growth_kb_per_dictation"] =
            (after - afterWarmUp) * 1024.0 / std::max(1, dictations - 20);
        state.counters["failed_dictations"] = double(lineCount(program, kFailed));
        const LoggedMessages kept = messagesKept(program);
        state.counters["log_records_added"] = double(kept.records - keptAfterWarmUp.records);
        state.counters["log_text_added_kb"] =
            double(kept.textBytes - keptAfterWarmUp.textBytes) / 1024.0;
    }
}

// The highest resident memory of a process seen while it runs, polled.
double peakResidentMegabytes(QProcess& process) {
    double peak = 0;
    while (!process.waitForFinished(50)) {
        peak = std::max(peak, residentMegabytes(process.processId()));
        if (process.state() == QProcess::NotRunning) {
            break;
        }
    }
    return peak;
}

// The resident memory that the decoders a dictation leaves loaded add to this process: the
// program's recogniser, as the program builds it, going over the speech twice at once (the
// live recognition and the pass over the whole recording each hold a decoder, and keep what
// decoding made them allocate).
double decodersMegabytes(const QString& speechFile, qint64 speechMs) {
    test::installPlatform(makeSimPlatform());
    malloc_trim(0);
    const double before = residentMegabytes(QCoreApplication::applicationPid());
    PocketSphinxSpeechEngine engine;
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    const SpeechProvider provider(engine, *platform().languages, localizer);
    TranscriptionOptions options;
    options.language = QStringLiteral("en-US");
    QCoro::Task<TranscriptionResult> live = provider.transcribeWAV(speechFile, speechMs, options);
    QCoro::Task<TranscriptionResult> whole = provider.transcribeWAV(speechFile, speechMs, options);
    test::spinUntil([&] { return live.isReady() && whole.isReady(); }, std::chrono::minutes(2));
    test::resultOf(live);
    test::resultOf(whole);
    return residentMegabytes(QCoreApplication::applicationPid()) - before;
}

// What the program's memory is made of: a Qt Widgets window on the same desktop (the
// toolkit's share), the program idle before its first dictation and after one, and the
// recogniser's command-line program decoding speech with the same model and settings (the
// decoder's share), when it is installed.
void linuxIdleMemory(benchmark::State& state, RealDesk* desk, const QByteArray* pcm,
                     const QString* speechFile) {
    const auto window =
        desk->desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        test::RunningProgram program(desk->environment());
        if (!readyOrSkipped(state, program)) {
            break;
        }
        program.readFor(3000);
        state.counters["idle_rss_mb"] = residentMegabytes(program.processId());
        window->request(test::DesktopTool::command("activate"));
        if (!dictateOnce(*desk, program, *pcm)) {
            state.SkipWithError("the dictation did not complete");
            break;
        }
        program.readFor(3000);
        state.counters["after_dictation_rss_mb"] = residentMegabytes(program.processId());
        state.counters["qt_window_rss_mb"] = residentMegabytes(window->processId());
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000.0);
    }
    if (state.error_occurred()) {
        return;
    }
    try {
        const double decoders = decodersMegabytes(*speechFile, qint64(pcm->size() / 32));
        state.counters["decoders_mb"] = decoders;
        state.counters["own_share_mb"] = state.counters["after_dictation_rss_mb"] -
                                         state.counters["qt_window_rss_mb"] - decoders;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "the decoders could not be loaded here: %s\n", error.what());
    }
    const QString decoder =
        QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    if (!decoder.isEmpty()) {
        const QDir model(PocketSphinxSpeechEngine::defaultModelDirectory());
        QProcess process;
        process.start(decoder,
                      {QStringLiteral("-infile"), *speechFile, QStringLiteral("-hmm"),
                       model.filePath(QStringLiteral("en-us")), QStringLiteral("-lm"),
                       model.filePath(QStringLiteral("en-us.lm.bin")), QStringLiteral("-dict"),
                       model.filePath(QStringLiteral("cmudict-en-us.dict")),
                       QStringLiteral("-maxhmmpf"), QStringLiteral("5000"),
                       QStringLiteral("-logfn"), QStringLiteral("/dev/null")});
        if (process.waitForStarted()) {
            state.counters["pocketsphinx_continuous_rss_mb"] = peakResidentMegabytes(process);
        }
    }
}

// The resident memory of the program before and after one long dictation: idle after a short
// dictation (its decoders loaded and used), right after the long one, and after
// kLongDictationSettleMs more of idle time; beside them the peak of the recogniser's own command
// over the same speech with the same model.
constexpr int kLongDictationSettleMs = 10000;
constexpr int kLongDictationSeconds = 120;
constexpr double kContinuousSpeechPauseSeconds = 0.15;

double commandPeakMegabytes(const QString& speechFile) {
    const QString command =
        QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    if (command.isEmpty()) {
        return 0;
    }
    const QDir model(PocketSphinxSpeechEngine::defaultModelDirectory());
    QProcess process;
    process.start(command, {QStringLiteral("-infile"), speechFile, QStringLiteral("-hmm"),
                            model.filePath(QStringLiteral("en-us")), QStringLiteral("-lm"),
                            model.filePath(QStringLiteral("en-us.lm.bin")), QStringLiteral("-dict"),
                            model.filePath(QStringLiteral("cmudict-en-us.dict")),
                            QStringLiteral("-logfn"), QProcess::nullDevice()});
    return process.waitForStarted() ? peakResidentMegabytes(process) : 0;
}

// 16 kHz mono samples into a WAVE file, for the recogniser's command.
void writeWav(const QString& path, const QByteArray& pcm) {
    WavFileWriter writer(path, 16000, 1);
    PcmBuffer buffer;
    buffer.sampleFormat = PcmSampleFormat::int16;
    buffer.sampleRate = 16000;
    buffer.channelCount = 1;
    buffer.frameCount = pcm.size() / 2;
    buffer.data = pcm;
    writer.append(buffer);
    writer.close();
}

void linuxMemoryAfterLongDictation(benchmark::State& state, RealDesk* desk,
                                   const QByteArray* shortSpeech, const QByteArray* longSpeech,
                                   const QString* longSpeechFile) {
    const auto window =
        desk->desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    FigureSamples samples;
    for (auto _ : state) {
        test::RunningProgram program(desk->environment());
        if (!readyOrSkipped(state, program)) {
            break;
        }
        program.readFor(2000);
        window->request(test::DesktopTool::command("activate"));
        if (!dictateOnce(*desk, program, *shortSpeech)) {
            reportLogTail(program);
            state.SkipWithError("the short dictation did not complete");
            break;
        }
        program.readFor(kLongDictationSettleMs);
        const double before = residentMegabytes(program.processId());
        window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()}}));
        window->request(test::DesktopTool::command("activate"));
        const Clock::time_point start = Clock::now();
        if (!dictateOnce(*desk, program, *longSpeech)) {
            reportLogTail(program);
            state.SkipWithError("the long dictation did not complete");
            break;
        }
        state.SetIterationTime(millisecondsBetween(start, Clock::now()) / 1000.0);
        program.readFor(1000);
        const double after = residentMegabytes(program.processId());
        program.readFor(kLongDictationSettleMs);
        const double settled = residentMegabytes(program.processId());
        samples["idle_rss_mb"].push_back(before);
        samples["after_dictation_rss_mb"].push_back(after);
        samples["settled_rss_mb"].push_back(settled);
        samples["kept_mb"].push_back(settled - before);
    }
    if (state.error_occurred()) {
        return;
    }
    reportFigures(state, samples);
    state.counters["speech_s"] = double(longSpeech->size()) / 32000.0;
    state.counters["settle_s"] = kLongDictationSettleMs / 1000.0;
    state.counters["command_peak_rss_mb"] = commandPeakMegabytes(*longSpeechFile);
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
    benchmark::RegisterBenchmark("Sim/HotkeyPressToFirstBuffer", simHotkeyPressToFirstBuffer, false)
        ->UseManualTime()
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sim/HotkeyPressToFirstBuffer/LargestVocabulary",
                                 simHotkeyPressToFirstBuffer, true)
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
        if (desk.sound->running()) {
            desk.microphone = std::make_unique<test::PacedMicrophone>(desk.sound->microphonePipe());
        }
    }
    QTemporaryDir work;
    QByteArray pcm;
    QByteArray shortPhrase;
    QString speechFile;
    std::map<int, QByteArray> longSpeech;
    QByteArray continuousSpeech;
    QString continuousSpeechFile;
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
        for (const bool withLargestVocabulary : {false, true}) {
            benchmark::RegisterBenchmark(withLargestVocabulary
                                             ? "Linux/PressToFirstAudio/LargestVocabulary"
                                             : "Linux/PressToFirstAudio",
                                         linuxPressToFirstAudio, &desk, &pcm, withLargestVocabulary)
                ->UseManualTime()
                ->Iterations(10)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("Linux/FirstDictationAfterStart",
                                     linuxFirstDictationAfterStart, &desk, &pcm)
            ->UseManualTime()
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Linux/SpareDecoderRelease", linuxSpareDecoderRelease, &desk,
                                     &pcm)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        for (const int seconds : {60, 120}) {
            longSpeech[seconds] = speechOfLength(work.path(), seconds);
            const std::string name =
                QStringLiteral("Linux/ReleaseToFinalResult/%1s").arg(seconds).toStdString();
            benchmark::RegisterBenchmark(name.c_str(), linuxReleaseToFinalResult, &desk,
                                         &longSpeech[seconds])
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
        // Speech that goes on: no pause long enough to end an utterance.
        continuousSpeech =
            speechOfLength(work.path(), kLongDictationSeconds, kContinuousSpeechPauseSeconds);
        continuousSpeechFile = work.filePath(QStringLiteral("continuous.wav"));
        writeWav(continuousSpeechFile, continuousSpeech);
        benchmark::RegisterBenchmark("Linux/MemoryAfterLongDictation",
                                     linuxMemoryAfterLongDictation, &desk, &pcm, &continuousSpeech,
                                     &continuousSpeechFile)
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
        // A folder of its own: the later syntheses reuse the file names.
        QDir(work.path()).mkpath(QStringLiteral("idle"));
        speechFile =
            test::synthesizeSpeech(work.filePath(QStringLiteral("idle")),
                                   {QStringLiteral("open the window and write a letter")}, 0.6);
        benchmark::RegisterBenchmark("Linux/IdleMemory", linuxIdleMemory, &desk, &pcm, &speechFile)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        shortPhrase =
            test::synthesizeSpeechSamples(work.path(), {QStringLiteral("hello world")}, 0.3);
        for (const bool throughAccessibility : {true, false}) {
            benchmark::RegisterBenchmark(
                throughAccessibility ? "Linux/MemoryOverDictations/AccessibilityPath"
                                     : "Linux/MemoryOverDictations/PastePath",
                linuxMemoryOverDictations, &desk, &shortPhrase, throughAccessibility)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    } else {
        std::fprintf(stderr, "no private desktop, sound server or program: the Linux cases are "
                             "left out\n");
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
