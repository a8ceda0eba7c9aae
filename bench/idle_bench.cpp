// What the program costs while nobody uses it.
//
//   Linux/IdleCpuAndWakeups  the real program on a private desktop with a sound server, started
//                            and left alone until it has settled (its speech recogniser loaded:
//                            5 s with under 25 ms of CPU),
//                            then watched for 60 s beside a minimal Qt Widgets window (the tests'
//                            helper) on the same desktop: the share of one core it used and how
//                            often its threads woke up (context switches, voluntary and not,
//                            summed over its threads), per 10 s window, as medians with the
//                            lowest and highest (program_*, qt_window_*). With
//                            PEMROY_BENCH_BASELINE_PROGRAM naming another build of the program,
//                            that build runs beside them in the same minute (baseline_*), each
//                            program with folders of its own.
//
// Runs only where Xvfb, dbus-daemon and pulseaudio can start.
#include "sample_statistics.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/stop_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pemroy {
namespace {

constexpr int kWindows = 6;
constexpr int kWindowMs = 10000;
// After the hotkeys are registered the program still loads its recogniser: the watch starts
// once a probe of kSettleProbeMs finds every program under kSettledCpuMs of CPU, or after
// kLongestSettleMs.
constexpr int kSettleProbeMs = 5000;
constexpr double kSettledCpuMs = 25;
constexpr int kLongestSettleMs = 180000;

// CPU time and context switches of one thread so far.
struct Usage {
    double cpu_ns = 0;
    double switches = 0;
};
using ThreadUsage = std::map<QString, Usage>;

// By thread (task id), so a thread that ends between two readings takes nothing away.
ThreadUsage usageOf(qint64 pid) {
    ThreadUsage threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        Usage& usage = threads[task];
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly)) {
            usage.cpu_ns = schedstat.readAll().split(' ').value(0).toDouble();
        }
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    return threads;
}

// What the threads used between two readings; a thread born in between counts whole.
Usage usedBetween(const ThreadUsage& before, const ThreadUsage& after) {
    Usage used;
    for (const auto& [task, now] : after) {
        const auto earlier = before.find(task);
        const Usage start = earlier != before.end() ? earlier->second : Usage{};
        used.cpu_ns += now.cpu_ns - start.cpu_ns;
        used.switches += now.switches - start.switches;
    }
    return used;
}

// A build of the program on the desktop, with its own configuration, data and runtime folders
// (so two builds run side by side), its log written to a file.
class IdleProgram {
public:
    IdleProgram(const QString& path, QProcessEnvironment environment) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const QString folder = home_.filePath(QString::fromLatin1(name));
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(name), folder);
        }
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(logPath());
        process_.start(path, {});
    }
    ~IdleProgram() { test::stopProcess(process_, 5000); }
    IdleProgram(const IdleProgram&) = delete;
    IdleProgram& operator=(const IdleProgram&) = delete;

    bool waitUntilReady(int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            QFile log(logPath());
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains("Registered dictation")) {
                return true;
            }
            QThread::msleep(100);
        }
        return false;
    }
    qint64 processId() const { return process_.processId(); }
    // What the program has logged so far.
    QByteArray log() const {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QString logPath() const { return home_.filePath(QStringLiteral("program.log")); }

    QTemporaryDir home_;
    QProcess process_;
};

void linuxIdleCpuAndWakeups(benchmark::State& state) {
    test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!desktop.available() || !sound.running()) {
        state.SkipWithError("no private desktop or sound server here");
        return;
    }
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));

    const QString here = QCoreApplication::applicationDirPath();
    std::map<std::string, std::unique_ptr<IdleProgram>> programs;
    programs["program"] = std::make_unique<IdleProgram>(
        QDir(here).filePath(QStringLiteral("../src/pemroy")), environment);
    const QString baseline = qEnvironmentVariable("PEMROY_BENCH_BASELINE_PROGRAM");
    if (!baseline.isEmpty()) {
        programs["baseline"] = std::make_unique<IdleProgram>(baseline, environment);
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.start(QStringLiteral("window"));
    for (const auto& [name, program] : programs) {
        if (!program->waitUntilReady(90000)) {
            std::fprintf(stderr, "%s\n", program->log().right(4000).constData());
            state.SkipWithError(("the " + name + " did not start").c_str());
            return;
        }
    }
    std::map<std::string, qint64> subjects{{"qt_window", window->processId()}};
    for (const auto& [name, program] : programs) {
        subjects[name] = program->processId();
    }

    for (auto _ : state) {
        // Settled: the programs' start-up work (the recogniser's models) is over once a few
        // seconds pass with next to no CPU.
        const QDeadlineTimer settleDeadline(kLongestSettleMs);
        bool settled = false;
        while (!settled && !settleDeadline.hasExpired()) {
            std::map<std::string, ThreadUsage> start;
            for (const auto& [name, program] : programs) {
                start[name] = usageOf(program->processId());
            }
            QThread::msleep(kSettleProbeMs);
            settled = true;
            for (const auto& [name, program] : programs) {
                const Usage used = usedBetween(start[name], usageOf(program->processId()));
                settled = settled && used.cpu_ns / 1e6 < kSettledCpuMs;
            }
        }
        std::map<std::string, std::vector<double>> cpuPercent;
        std::map<std::string, std::vector<double>> wakeupsPerSecond;
        std::map<std::string, ThreadUsage> before;
        for (const auto& [name, pid] : subjects) {
            before[name] = usageOf(pid);
        }
        for (int index = 0; index < kWindows; ++index) {
            QThread::msleep(kWindowMs);
            for (const auto& [name, pid] : subjects) {
                const ThreadUsage now = usageOf(pid);
                const Usage used = usedBetween(before[name], now);
                const double seconds = kWindowMs / 1000.0;
                cpuPercent[name].push_back(used.cpu_ns / 1e9 / seconds * 100.0);
                wakeupsPerSecond[name].push_back(used.switches / seconds);
                before[name] = now;
            }
        }
        for (const auto& [name, pid] : subjects) {
            bench::reportSpread(state, name + "_cpu_percent", cpuPercent[name]);
            bench::reportSpread(state, name + "_wakeups_per_s", wakeupsPerSecond[name]);
        }
        state.SetIterationTime(kWindows * kWindowMs / 1000.0);
    }
}

} // namespace
} // namespace pemroy

BENCHMARK(pemroy::linuxIdleCpuAndWakeups)
    ->Name("Linux/IdleCpuAndWakeups")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
