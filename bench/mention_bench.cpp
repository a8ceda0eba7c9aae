// File mentions over a repository of 100,000 files at depth 2 to 5, 5 % of them with
// non-ASCII names (decomposed accents, CJK, emoji), made once per run: the search at each
// keystroke beside `fzf --filter` on the same list and beside the literal algorithm, a pasted
// megabyte, a repository snapshot beside git's own time with the main thread's longest stall,
// a keystroke through the palette to its list, the memory of one cached snapshot, and a whole
// dictation on the simulated platform from the palette's close to capture resumed on the
// session opened while it showed.
#include "app/composition_root.h"
#include "app/dictation_orchestrator.h"
#include "core/localization/localizer.h"
#include "core/mention/file_search_index.h"
#include "core/mention/git_repository_service.h"
#include "core/mention/git_snapshot_worker.h"
#include "core/mention/git_status_parser.h"
#include "core/mention/literal_file_search.h"
#include "core/mention/mention_palette_model.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "offscreen_benchmark_main.h"
#include "platform/linux/process_heap.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_speech_engine.h"
#include "sample_statistics.h"
#include "support/event_loop_spin.h"
#include "support/isolated_git_environment.h"
#include "support/manual_clock.h"
#include "support/sim_backends.h"
#include "support/sim_dictation.h"
#include "ui/mention/mention_palette_view.h"
#include "ui/mention/mention_panel_controller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <time.h>

namespace pemroy {
namespace {

constexpr int kFiles = 100'000;
const QString kGit = QStringLiteral("/usr/bin/git");

QByteArray runGit(const QString& root, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(test::isolatedGitEnvironment());
    process.setProgram(kGit);
    process.setArguments(QStringList{QStringLiteral("-C"), root} + arguments);
    process.start();
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The repository, its path list and the queries typed into the palette, made once.
class MentionFixture {
public:
    MentionFixture() {
        root = dir.filePath(QStringLiteral("repo"));
        QDir().mkpath(root);
        const QStringList words{
            QStringLiteral("src"),     QStringLiteral("core"),    QStringLiteral("ui"),
            QStringLiteral("widgets"), QStringLiteral("model"),   QStringLiteral("service"),
            QStringLiteral("test"),    QStringLiteral("docs"),    QStringLiteral("platform"),
            QStringLiteral("linux"),   QStringLiteral("storage"), QStringLiteral("history")};
        const QStringList foreign{QStringLiteral("cafe\u0301"), QStringLiteral("日本語"),
                                  QStringLiteral("資料"), QStringLiteral("😀emoji"),
                                  QStringLiteral("re\u0301sume\u0301")};
        const QStringList extensions{QStringLiteral(".cpp"), QStringLiteral(".h"),
                                     QStringLiteral(".md"), QStringLiteral(".json")};
        std::mt19937 random(7);
        const auto pick = [&random](qsizetype n) {
            return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
        };
        for (int i = 0; i < kFiles; ++i) {
            const qsizetype depth = 2 + pick(4);
            QStringList segments;
            for (qsizetype d = 0; d + 1 < depth; ++d) {
                segments.append(words[pick(words.size())] + QString::number(pick(6)));
            }
            const bool nonAscii = i % 20 == 0;
            segments.append((nonAscii ? foreign[pick(foreign.size())] : words[pick(words.size())]) +
                            QLatin1Char('_') + QString::number(i) +
                            extensions[pick(extensions.size())]);
            const QString relative = segments.join(QLatin1Char('/'));
            const QString full = root + QLatin1Char('/') + relative;
            QDir().mkpath(full.left(full.lastIndexOf(QLatin1Char('/'))));
            QFile file(full);
            file.open(QIODevice::WriteOnly);
            paths.append(relative);
        }
        runGit(root, {QStringLiteral("init"), QStringLiteral("-q")});
        runGit(root, {QStringLiteral("add"), QStringLiteral("-A")});
        runGit(root, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});
        // A few changes for the changes tab.
        for (int i = 0; i < 50; ++i) {
            QFile file(root + QLatin1Char('/') + paths[i * 997]);
            file.open(QIODevice::WriteOnly);
            file.write("changed\n");
        }
        // Files written within the index's own second are racily clean: every status would
        // hash them again. A second later a refresh records them as they are, as a repository
        // in use has it.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        runGit(root,
               {QStringLiteral("update-index"), QStringLiteral("-q"), QStringLiteral("--refresh")});
        // git's own order.
        paths = QString::fromUtf8(runGit(root, {QStringLiteral("ls-files"), QStringLiteral("-z")}))
                    .split(QChar(0), Qt::SkipEmptyParts);
        for (const int length : {1, 3, 6, 12}) {
            std::vector<QString>& list = queries[length];
            for (int q = 0; q < 200; ++q) {
                // A subsequence of a real path, as a user types it.
                const QStringList characters = text::characters(paths[int(pick(paths.size()))]);
                QString query;
                qsizetype at = pick(std::max<qsizetype>(1, characters.size() - length));
                while (text::characterCount(query) < length && at < characters.size()) {
                    query += characters[at];
                    at += 1 + pick(2);
                }
                list.push_back(query);
            }
        }
        index = std::make_shared<const FileSearchIndex>(paths);
        listFile = dir.filePath(QStringLiteral("paths.txt"));
        QFile list(listFile);
        list.open(QIODevice::WriteOnly);
        list.write(paths.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    QTemporaryDir dir;
    QString root;
    QStringList paths;
    std::map<int, std::vector<QString>> queries;
    std::shared_ptr<const FileSearchIndex> index;
    QString listFile;
};

MentionFixture& fixture() {
    static MentionFixture made;
    return made;
}

void reportPercentiles(benchmark::State& state, const std::vector<double>& times) {
    state.counters["p50_ms"] = bench::percentile(times, 0.5);
    state.counters["p95_ms"] = bench::percentile(times, 0.95);
    state.counters["max_ms"] = bench::percentile(times, 1.0);
}

// This thread's processor time, in milliseconds: on a shared machine the wall clock also counts
// the time other programs had the core.
double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_SearchPerKeystroke(benchmark::State& state) {
    MentionFixture& f = fixture();
    const std::vector<QString>& queries = f.queries[int(state.range(0))];
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        for (const QString& query : queries) {
            const double cpuStart = threadCpuMilliseconds();
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(f.index->searchIndexes(query, FileSearchIndex::kResultLimit));
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
            cpuTimes.push_back(threadCpuMilliseconds() - cpuStart);
        }
    }
    reportPercentiles(state, times);
    state.counters["cpu_p95_ms"] = bench::percentile(cpuTimes, 0.95);
}
BENCHMARK(BM_SearchPerKeystroke)
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_SearchLiteralAlgorithm(benchmark::State& state) {
    MentionFixture& f = fixture();
    const std::vector<QString>& queries = f.queries[int(state.range(0))];
    std::vector<double> times;
    for (auto _ : state) {
        for (std::size_t q = 0; q < 5; ++q) {
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(test::LiteralFileSearch::search(queries[q], f.paths, 200));
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        }
    }
    reportPercentiles(state, times);
}
BENCHMARK(BM_SearchLiteralAlgorithm)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SearchFzfFilter(benchmark::State& state) {
    MentionFixture& f = fixture();
    const std::vector<QString>& queries = f.queries[int(state.range(0))];
    std::vector<double> times;
    for (auto _ : state) {
        for (std::size_t q = 0; q < 20; ++q) {
            QProcess fzf;
            fzf.setStandardInputFile(f.listFile);
            const auto start = std::chrono::steady_clock::now();
            fzf.start(QStringLiteral("fzf"), {QStringLiteral("--filter"), queries[q]});
            fzf.waitForFinished(-1);
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        }
    }
    reportPercentiles(state, times);
}
BENCHMARK(BM_SearchFzfFilter)
    ->Arg(1)
    ->Arg(3)
    ->Arg(6)
    ->Arg(12)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_SearchPastedMegabyte(benchmark::State& state) {
    MentionFixture& f = fixture();
    const QString pasted = f.paths.join(QLatin1Char(' ')).left(1 << 20);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.index->searchIndexes(pasted, FileSearchIndex::kResultLimit));
    }
}
BENCHMARK(BM_SearchPastedMegabyte)->Unit(benchmark::kMillisecond)->Iterations(5);

// The two listings run by hand, one after the other, as the service runs them.
void runBothListings(const QString& root) {
    const QStringList local = GitSnapshotWorker::knownGitLocalVariables();
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                      QStringLiteral("--untracked-files=all"), QStringLiteral("-z")},
          QStringList{QStringLiteral("ls-files"), QStringLiteral("-z"), QStringLiteral("--cached"),
                      QStringLiteral("--others"), QStringLiteral("--exclude-standard")}}) {
        QProcess git;
        git.setProcessEnvironment(GitSnapshotWorker::commandEnvironment(
            QProcessEnvironment::systemEnvironment(), local, root));
        git.start(kGit, QStringList{QStringLiteral("-C"), root} + arguments);
        git.waitForFinished(-1);
        benchmark::DoNotOptimize(git.readAllStandardOutput());
    }
}

// git's own time for the two listings.
void BM_SnapshotGitAlone(benchmark::State& state) {
    MentionFixture& f = fixture();
    for (auto _ : state) {
        runBothListings(f.root);
    }
}
BENCHMARK(BM_SnapshotGitAlone)->Unit(benchmark::kMillisecond)->Iterations(5);

// git by hand and the whole snapshot through the service, taken in turns so that both see the
// same load of a shared machine: what the service adds to git's own time is their difference.
void BM_SnapshotServiceBesideGit(benchmark::State& state) {
    MentionFixture& f = fixture();
    GitRepositoryService service{{kGit}};
    const RegisteredRepository repository{QUuid::createUuid(), f.root, QStringLiteral("repo")};
    // Asks git for its local variables once, as a running program has done long before.
    QCoro::Task<SnapshotResult> first = service.snapshot(repository);
    test::spinUntilReady(first);
    std::vector<double> gitTimes;
    std::vector<double> serviceTimes;
    std::vector<double> added;
    for (auto _ : state) {
        const auto gitStart = std::chrono::steady_clock::now();
        runBothListings(f.root);
        const double git = milliseconds(std::chrono::steady_clock::now() - gitStart);
        const auto serviceStart = std::chrono::steady_clock::now();
        QCoro::Task<SnapshotResult> task = service.snapshot(repository);
        test::spinUntilReady(task);
        const double total = milliseconds(std::chrono::steady_clock::now() - serviceStart);
        if (std::holds_alternative<MentionSourceError>(test::resultOf(task))) {
            state.SkipWithError("the snapshot failed");
            break;
        }
        gitTimes.push_back(git);
        serviceTimes.push_back(total);
        added.push_back(total - git);
    }
    state.counters["git_p50_ms"] = bench::percentile(gitTimes, 0.5);
    state.counters["service_p50_ms"] = bench::percentile(serviceTimes, 0.5);
    state.counters["added_p50_ms"] = bench::percentile(added, 0.5);
}
BENCHMARK(BM_SnapshotServiceBesideGit)->Unit(benchmark::kMillisecond)->Iterations(11);

// Reading the listings and making their search forms (done on the service's thread).
void BM_SnapshotParseAndIndex(benchmark::State& state) {
    MentionFixture& f = fixture();
    const QByteArray files = runGit(f.root, {QStringLiteral("ls-files"), QStringLiteral("-z"),
                                             QStringLiteral("--cached"), QStringLiteral("--others"),
                                             QStringLiteral("--exclude-standard")});
    const QByteArray status =
        runGit(f.root, {QStringLiteral("status"), QStringLiteral("--porcelain=v1"),
                        QStringLiteral("--untracked-files=all"), QStringLiteral("-z")});
    // On one long-lived thread as in the service, where a dropped snapshot is freed at once and
    // the thread's heap is warm from the snapshots before.
    QThreadPool serviceThread;
    serviceThread.setMaxThreadCount(1);
    serviceThread.setExpiryTimeout(-1);
    const auto makeSnapshot = [&files, &status] {
        GitStatusParser::StatusListing changes = GitStatusParser::parse(status);
        GitStatusParser::FileListing listing = GitStatusParser::parseFileList(files);
        benchmark::DoNotOptimize(
            RepositorySnapshot::make({}, std::move(changes.files), std::move(listing.paths)));
    };
    serviceThread.start(makeSnapshot);
    serviceThread.waitForDone();
    for (auto _ : state) {
        serviceThread.start(makeSnapshot);
        serviceThread.waitForDone();
    }
}
BENCHMARK(BM_SnapshotParseAndIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole snapshot as the palette gets it, and the longest the main thread went without
// turning its event loop meanwhile: by the wall clock, and by the main thread's own processor
// time (the wall clock also counts the time other programs had the core, and on a virtual
// machine the host's interrupts are charged to whichever thread runs, at any moment); the main
// thread's own time for the snapshot's arrival, and how long letting go of the previous snapshot
// holds it.
void BM_SnapshotThroughTheService(benchmark::State& state) {
    MentionFixture& f = fixture();
    GitRepositoryService service{{kGit}};
    const RegisteredRepository repository{QUuid::createUuid(), f.root, QStringLiteral("repo")};
    double longestStall = 0;
    double longestBusy = 0;
    qint64 files = 0;
    // The snapshot the palette's cache holds: each new one replaces it, as in the program.
    SnapshotResult cached;
    double longestRelease = 0;
    // From the main thread's last turn before the snapshot arrived until the old one was let go.
    double longestArrival = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        double cpuAtTick = threadCpuMilliseconds();
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
            const double cpu = threadCpuMilliseconds();
            longestBusy = std::max(longestBusy, cpu - cpuAtTick);
            cpuAtTick = cpu;
        });
        ticker.start();
        {
            QCoro::Task<SnapshotResult> task = service.snapshot(repository);
            test::spinUntilReady(task);
            SnapshotResult fresh = test::resultOf(task);
            const auto releaseStart = std::chrono::steady_clock::now();
            cached = std::move(fresh);
            longestRelease = std::max(
                longestRelease, milliseconds(std::chrono::steady_clock::now() - releaseStart));
            longestArrival = std::max(longestArrival, threadCpuMilliseconds() - cpuAtTick);
        }
        // The last tick after the old snapshot was let go.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
        ticker.stop();
        if (const auto* error = std::get_if<MentionSourceError>(&cached)) {
            state.SkipWithError(error->description().toUtf8().constData());
            break;
        }
        files = std::get<RepositorySnapshot>(cached).allFiles().size();
    }
    state.counters["files"] = double(files);
    state.counters["main_thread_longest_stall_ms"] = longestStall;
    state.counters["main_thread_longest_busy_ms"] = longestBusy;
    state.counters["release_previous_ms"] = longestRelease;
    state.counters["main_thread_arrival_ms"] = longestArrival;
}
BENCHMARK(BM_SnapshotThroughTheService)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// One keystroke in the palette's search field until its list shows the candidates.
void BM_KeystrokeToCandidatesShown(benchmark::State& state) {
    MentionFixture& f = fixture();
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    MentionFilePreviewLoader loader;
    MentionPaletteModel model(localizer, loader);
    MentionPaletteView view(model, localizer);
    view.show();
    const RegisteredRepository repository{QUuid::createUuid(), f.root, QStringLiteral("repo")};
    model.beginSession({repository}, std::nullopt);
    model.apply(RepositorySnapshot::make(repository, {}, f.paths));
    model.setTab(MentionPaletteModel::Tab::allFiles);
    const std::vector<QString>& queries = f.queries[3];
    std::vector<double> times;
    for (auto _ : state) {
        for (const QString& query : queries) {
            const auto start = std::chrono::steady_clock::now();
            model.setQuery(query);
            view.repaint();
            QCoreApplication::processEvents();
            times.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        }
    }
    reportPercentiles(state, times);
}
BENCHMARK(BM_KeystrokeToCandidatesShown)->Unit(benchmark::kMillisecond)->Iterations(2);

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    statm.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

// One cached snapshot of the repository with its search forms.
void BM_SnapshotMemory(benchmark::State& state) {
    MentionFixture& f = fixture();
    const QByteArray files = runGit(f.root, {QStringLiteral("ls-files"), QStringLiteral("-z")});
    double resident = 0;
    double counted = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        const RepositorySnapshot snapshot =
            RepositorySnapshot::make({}, {}, GitStatusParser::parseFileList(files).paths);
        resident = double(residentBytes() - before) / (1 << 20);
        qint64 strings = 0;
        for (const QString& path : snapshot.allFiles()) {
            strings += 32 + path.capacity() * 2;
        }
        counted = double(strings + snapshot.allFilesIndex->auxiliaryBytes()) / (1 << 20);
    }
    state.counters["resident_MiB"] = resident;
    state.counters["counted_MiB"] = counted;
}
BENCHMARK(BM_SnapshotMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- A dictation with the palette ----

// A recording on the simulated platform over a small repository (the listing's own cost is
// measured above): speech, the mention key, the palette open for a second with the files
// listed, then Return. Timed from the key to the recording's state back at recording with
// capture resumed; first_buffer_p95_ms adds a microphone buffer reaching the session opened
// while the palette showed.
void BM_PaletteClosedToCaptureResumed(benchmark::State& state) {
    const QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("app"));
    QDir().mkpath(root + QStringLiteral("/docs"));
    QFile readme(root + QStringLiteral("/docs/readme.md"));
    readme.open(QIODevice::WriteOnly);
    readme.write("# App\n");
    readme.close();
    runGit(root, {QStringLiteral("init"), QStringLiteral("-q")});
    runGit(root, {QStringLiteral("add"), QStringLiteral("-A")});
    runGit(root, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("files")});
    test::installPlatform(makeSimPlatform());
    const SimApplicationRef editor =
        simDesktop().addApplication(100, QStringLiteral("org.example.Editor"));
    simDesktop().focus(editor, simDesktop().addElement(editor, AccessibilityRole::textArea));
    simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
    test::ManualClock clock;
    ApplicationEvents events;
    SettingsStore(*platform().defaults, events)
        .setMentionRepositories(
            {RegisteredRepository{QUuid::createUuid(), root, QStringLiteral("app")}});
    // The program's launch: its delegate offers the mention key while a recording runs.
    CompositionRoot program(platform(), test::simDictationEnvironment(clock));
    program.delegate().applicationDidFinishLaunching();
    DictationOrchestrator& orchestrator = *program.delegate().orchestrator();
    auto& panel = dynamic_cast<MentionPanelController&>(orchestrator.mentionCoordinator().panel());
    const auto current = [&machine = program.programServices().stateMachine] {
        return machine.currentState();
    };
    const PcmBuffer buffer =
        SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, 1600, 440, 0.5);
    constexpr quint32 kHotkey = 49;
    constexpr quint32 kOption = 0x800;
    // Shift+2 types "@" on the simulated layout.
    constexpr quint32 kAtKey = 19;
    constexpr quint32 kShift = 0x200;
    std::vector<double> buffered;
    for (auto _ : state) {
        simSpeechEngine().setRecognizerScript(test::finalScriptOf(QStringLiteral("open")));
        simHotkeys().press(kHotkey, kOption);
        if (!test::spinUntil([] { return simAudioInput().isCapturing(); })) {
            state.SkipWithError("the recording did not start");
            break;
        }
        simAudioInput().deliver(buffer);
        test::spinUntil([] {
            const auto live = test::latestLiveRecognition();
            return live && !live->inputs().isEmpty();
        });
        simSpeechEngine().setRecognizerScript(test::finalScriptOf(QStringLiteral("and fix it")));
        simHotkeys().press(kAtKey, kShift);
        simHotkeys().release(kAtKey, kShift);
        if (!test::spinUntil([&] {
                return current() == DictationState::mentionSelecting && panel.isVisible() &&
                       !panel.model().candidates().isEmpty();
            })) {
            state.SkipWithError(("the palette did not list the files: state " +
                                 toRaw(current()).toStdString() + ", palette " +
                                 (panel.isVisible() ? "shown" : "hidden"))
                                    .c_str());
            break;
        }
        test::spinUntil([] { return false; }, std::chrono::seconds(1));
        const std::shared_ptr<SimSpeechRecognition> next = test::latestLiveRecognition();
        const QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        const auto closed = std::chrono::steady_clock::now();
        panel.handleKey(enter);
        if (!test::spinUntil([&] { return current() == DictationState::recording; })) {
            state.SkipWithError("the recording did not resume");
            break;
        }
        const auto resumed = std::chrono::steady_clock::now();
        simAudioInput().deliver(buffer);
        test::spinUntil([&next] { return !next->inputs().isEmpty(); });
        buffered.push_back(milliseconds(std::chrono::steady_clock::now() - closed));
        state.SetIterationTime(std::chrono::duration<double>(resumed - closed).count());
        // A second press ends the hands-free recording.
        simHotkeys().release(kHotkey, kOption);
        simHotkeys().press(kHotkey, kOption);
        simHotkeys().release(kHotkey, kOption);
        test::spinUntil([&] { return current() == DictationState::ready; });
    }
    state.counters["first_buffer_p95_ms"] = bench::percentile(buffered, 0.95);
}
BENCHMARK(BM_PaletteClosedToCaptureResumed)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    // The program's heap policy: the snapshot is built on the service's thread.
    pemroy::ProcessHeap::shareOneArena();
    return pemroy::bench::runOffscreenOnSimulatedPlatform(argc, argv);
}
