// The real program in the first seconds after its start, on a private desktop with a sound
// server whose microphone keeps sounding, and a vocabulary of 5,000 terms: a press as soon as
// the hotkey is registered loses none of the speech that follows it while the recogniser is
// still loading, and the log says what the press waited for; a quit at any moment of the
// start-up ends the program at once, on a machine kept busy, and leaves its files whole.

#include "core/storage/raw_sqlite.h"
#include "core/storage/settings_store.h"
#include "core/vocabulary/vocabulary_document.h"
#include "platform/support/user_defaults.h"
#include "support/paced_microphone.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"
#include "support/synthesized_speech.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <signal.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// 50 application lists of 100 terms each.
VocabularyDocument fiveThousandTerms() {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.updatedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int list = 0; list < 50; ++list) {
        const QString bundle = u"org.example.app%1"_s.arg(list);
        QStringList terms;
        for (int term = 0; term < 100; ++term) {
            terms.append(u"Project%1 term %2"_s.arg(list).arg(term));
        }
        document.appVocabularies.append({bundle, bundle, terms});
    }
    return document;
}

// The settings file of the program on `desktop`, holding the 5,000 terms.
void storeFiveThousandTerms(const test::PrivateDesktop& desktop) {
    const QDir folder(
        QDir(desktop.environment().value(u"XDG_CONFIG_HOME"_s)).filePath(u"Pemroy"_s));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    UserDefaults defaults(folder.filePath(u"Pemroy.ini"_s));
    ApplicationEvents events;
    SettingsStore(defaults, events).replaceVocabularyDocument(fiveThousandTerms());
}

qsizetype wordCount(const QString& text) {
    return text.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts).size();
}

#define SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound)                                             \
    if (!(desktop).available()) {                                                                  \
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << (desktop).reason().toStdString();     \
    }                                                                                              \
    if (!(sound).running()) {                                                                      \
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << (sound).log();                   \
    }

// The first press comes as soon as the hotkey is registered, before any decoder has loaded,
// and the user speaks from the press on: the audio of the wait is kept and recognised once the
// recogniser is ready. Two phrases with a pause between them, so that losing the first second
// or two loses a whole phrase; the same speech dictated again once everything is loaded is
// what the first dictation must come close to. The recogniser hears espeak-ng poorly: words
// are counted, not compared.
TEST(StartUpEndToEndTest, TheFirstPressRightAfterTheStartLosesNoSpeech) {
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound);
    // The server opens the microphone's pipe a moment after its socket appears.
    std::unique_ptr<test::PacedMicrophone> microphone;
    const QDeadlineTimer pipeOpen(test::scaled(10000));
    while (!(microphone = std::make_unique<test::PacedMicrophone>(sound.microphonePipe()))
                ->available() &&
           !pipeOpen.hasExpired()) {
        QThread::msleep(20);
    }
    ASSERT_TRUE(microphone->available());
    const QTemporaryDir work;
    const QByteArray pcm = test::synthesizeSpeechSamples(
        work.path(),
        {u"open the window and write a letter to my friend"_s, u"then close the door"_s}, 1.0);
    const int speechMs = int(pcm.size() / 32);
    storeFiveThousandTerms(desktop);
    const auto window = desktop.start(u"window"_s, test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(u"active"_s).toBool())
        << window->errorOutput().toStdString();
    QProcessEnvironment environment = desktop.environment();
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    test::RunningProgram program(environment);
    ASSERT_TRUE(program.waitFor(u"Registered dictation hotkey"_s, 20000))
        << program.log().toStdString();

    // One dictation: the key goes down, the speech starts with it, the key comes up a moment
    // after the speech; what the field received, none when the dictation did not complete.
    const auto ended = [&program] {
        return program.log().count(u"Pipeline completed"_s) + program.log().count(u"Error: "_s);
    };
    const auto dictate = [&]() -> std::optional<QString> {
        window->request(test::DesktopTool::command(
            "set", {{u"text"_s, QString()}, {u"caret"_s, 0}, {u"focus"_s, true}}));
        const qsizetype endedBefore = ended();
        const qsizetype completedBefore = program.log().count(u"Pipeline completed"_s);
        desktop.run(u"xdotool"_s, {u"keydown"_s, u"ctrl+alt+space"_s});
        microphone->play(pcm);
        program.readFor(speechMs + 1500);
        desktop.run(u"xdotool"_s, {u"keyup"_s, u"ctrl+alt+space"_s});
        const QDeadlineTimer deadline(test::scaled(60000));
        while (ended() == endedBefore && !deadline.hasExpired()) {
            program.readFor(50);
        }
        if (program.log().count(u"Pipeline completed"_s) == completedBefore) {
            return std::nullopt;
        }
        return window->request(test::DesktopTool::command("state")).value(u"text"_s).toString();
    };

    const std::optional<QString> first = dictate();
    ASSERT_TRUE(first.has_value()) << program.log().toStdString();
    // The line says how long the first audio waited, and for what.
    const std::optional<QString> waited = program.waitFor(
        QRegularExpression(u"Speech recognition started with the first audio[^\\n]*"_s), 1000);
    ASSERT_TRUE(waited.has_value()) << program.log().toStdString();
    EXPECT_TRUE(waited->contains(QRegularExpression(u"waited \\d+ ms for [a-z]"_s)))
        << waited->toStdString();
    const std::optional<QString> later = dictate();
    ASSERT_TRUE(later.has_value()) << program.log().toStdString();
    for (const QString& line : program.log().split(u'\n')) {
        if (line.contains(u"Registered dictation hotkey"_s) ||
            line.contains(u"Dictation hotkey pressed"_s) ||
            line.contains(u"Recording with input"_s) ||
            line.contains(u"Speech recognition started"_s)) {
            std::printf("%s\n", qPrintable(line));
        }
    }
    std::printf("first dictation: \"%s\"\nlater dictation: \"%s\"\n", qPrintable(*first),
                qPrintable(*later));
    // The first phrase is ten of the fourteen words: without it, five at most are heard. (The
    // words themselves are not compared with the later dictation's: the first decoder starts
    // from the model's cepstral mean, not the one learned since, and mishears more; and either
    // may make up a few words of its own from the noise.)
    EXPECT_GE(wordCount(*first), 8) << first->toStdString() << " | " << later->toStdString();
}

// Processes of the test's own that keep every core they get busy, as the other work of a
// shared machine does; ended with the object.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            auto& process = processes_.emplace_back(std::make_unique<QProcess>());
            process->start(u"sh"_s, {u"-c"_s, u"while :; do :; done"_s});
            process->waitForStarted();
        }
    }
    ~BusyProcesses() {
        for (const auto& process : processes_) {
            process->kill();
            process->waitForFinished();
        }
    }
    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> processes_;
};

// What a quit may take on a quiet machine: taking the request up (the program's first step is
// a log line) whatever the start-up is doing, and the program's own ending, without any
// start-up work left to wait for.
constexpr int kTakenUpLimit_ms = 100;
constexpr int kQuitLimit_ms = 1000;

// The lock a running program holds, in its runtime folder.
const QString kLockFile = u"org.pemroy.Pemroy.lock"_s;

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A quit (SIGTERM, as a logout or `kill` sends it; the tray menu's Quit ends the event loop
// the same way) at moments spread over the start-up, from the first line the program logs (it
// catches the signal from then on; before, the signal's default ends it at once): the program's
// objects being made, the hotkeys registered, the decoders loading and the vocabulary being
// spelled. The start-up work is cut short or left to die with the process, so each quit ends
// the program within a moment; the settings file and the history are left whole, and nothing
// is left in the temporary folder. The moments are those of a quiet machine, stretched as the
// start-up is by the load.
TEST(StartUpEndToEndTest, AQuitDuringTheStartUpEndsTheProgramAtOnce) {
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound);
    storeFiveThousandTerms(desktop);
    const QString settingsFile =
        QDir(desktop.environment().value(u"XDG_CONFIG_HOME"_s)).filePath(u"Pemroy/Pemroy.ini"_s);
    const QString history = QDir(desktop.dataHome()).filePath(u"Pemroy/database.sqlite"_s);
    QProcessEnvironment environment = desktop.environment();
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    const BusyProcesses busy(4);
    const int limit_ms = test::scaled(kQuitLimit_ms);
    for (const int after_ms : {0, 50, 150, 300, 600, 1000, 1500, 2000}) {
        SCOPED_TRACE(after_ms);
        const QTemporaryDir temporary;
        environment.insert(u"TMPDIR"_s, temporary.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(test::RunningProgram::path(), {});
        ASSERT_TRUE(program.waitForStarted());
        QString log;
        const QDeadlineTimer started(test::scaled(20000));
        while (!log.contains(u"Pemroy started"_s) && !started.hasExpired() &&
               program.state() == QProcess::Running) {
            program.waitForReadyRead(20);
            log += QString::fromUtf8(program.readAll());
        }
        ASSERT_TRUE(log.contains(u"Pemroy started"_s)) << log.toStdString();
        const QDeadlineTimer moment(test::scaled(after_ms));
        while (!moment.hasExpired() && program.state() == QProcess::Running) {
            program.waitForReadyRead(int(std::max<qint64>(1, moment.remainingTime())));
            log += QString::fromUtf8(program.readAll());
        }
        ASSERT_EQ(program.state(), QProcess::Running) << log.toStdString();
        QElapsedTimer quitting;
        quitting.start();
        const QDateTime asked = QDateTime::currentDateTimeUtc();
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(limit_ms);
        const qint64 quit_ms = quitting.elapsed();
        if (!ended) {
            test::stopProcess(program, 60000);
        }
        log += QString::fromUtf8(program.readAll());
        // When the program took the request up, from its log, and the start-up step it was in.
        qint64 takenUp_ms = -1;
        QString lastBefore;
        for (const QString& line : log.split(u'\n')) {
            const QDateTime stamp =
                QDateTime::fromString(line.section(u' ', 0, 0), Qt::ISODateWithMs);
            if (line.contains(u"Quitting on SIGTERM"_s) && stamp.isValid()) {
                takenUp_ms = asked.msecsTo(stamp);
            } else if (stamp.isValid() && stamp <= asked) {
                lastBefore = line.section(u' ', 2);
            }
        }
        std::printf("quit %d ms (quiet) after the start: taken up after %lld ms, ended after "
                    "%lld ms; last line before: %s\n",
                    after_ms, takenUp_ms, quit_ms, qPrintable(lastBefore.left(100)));
        EXPECT_TRUE(takenUp_ms >= 0 && takenUp_ms <= test::scaled(kTakenUpLimit_ms))
            << "taken up after " << takenUp_ms << " ms\n"
            << log.toStdString();
        EXPECT_TRUE(ended) << "still running " << limit_ms << " ms after SIGTERM\n"
                           << log.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_TRUE(log.contains(u"Quitting on SIGTERM"_s)) << log.toStdString();
        // The files the program keeps read back whole, with what they held before.
        UserDefaults defaults(settingsFile);
        ApplicationEvents events;
        EXPECT_EQ(SettingsStore(defaults, events).vocabularyDocument().appVocabularies.size(), 50);
        if (QFile::exists(history)) {
            EXPECT_EQ(
                test::RawSqlite(history).waitingForLocks(5000).value(u"PRAGMA integrity_check;"_s),
                u"ok"_s);
        }
        EXPECT_EQ(entriesOf(temporary.path()), QStringList());
        EXPECT_FALSE(QFile::exists(QDir(desktop.runtimeFolder()).filePath(kLockFile)))
            << "the lock was left behind\n"
            << log.toStdString();
    }
}

// Whether the process catches SIGTERM now, as the kernel tells it.
bool catchesTermination(qint64 processId) {
    QFile status(u"/proc/%1/status"_s.arg(processId));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 caught = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return ((caught >> (SIGTERM - 1)) & 1U) != 0;
        }
    }
    return false;
}

// An X server that takes connections and never answers, as a display busy with a session's
// start: a program connecting to it waits. On a TCP port of the loopback (the X display's
// port is 6000 and its number), the first one free.
class SilentDisplay {
public:
    SilentDisplay() {
        for (int number = 100; number < 1000 && !server_.isListening(); ++number) {
            if (server_.listen(QHostAddress::LocalHost, quint16(6000 + number))) {
                name_ = u"127.0.0.1:%1"_s.arg(number);
            }
        }
    }
    // Empty when no port was free.
    const QString& name() const { return name_; }
    QTcpServer& server() { return server_; }

private:
    QTcpServer server_;
    QString name_;
};

// Whether the process has mapped the library named `fragment` into its memory.
bool mapped(qint64 processId, const QByteArray& fragment) {
    QFile maps(u"/proc/%1/maps"_s.arg(processId));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fragment);
}

// A SIGTERM, SIGHUP or SIGINT (a logout, `kill`, a service manager, Ctrl+C in the terminal that
// started it) at any moment of the start, from the first steps of the program on, ends it as a
// quit during the start-up does: with a line in the log and status 0, not by the signal's default
// (no word, status 143, 129 or 130), and without the lock that says it runs. The moments are events
// of the start: the libraries it is built on being loaded (a tenth of a second on a busy machine),
// connecting to a display that does not answer yet, catching the signal, the lock taken, the first
// line logged, the hotkey registered.
TEST(StartUpEndToEndTest, ASignalAtAnyMomentOfTheStartEndsTheProgramAndLeavesNoLock) {
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound);
    const QString lock = QDir(desktop.runtimeFolder()).filePath(kLockFile);
    SilentDisplay silent;
    ASSERT_FALSE(silent.name().isEmpty()) << "no TCP port for an X display is free";
    const auto logged = [](const QString& fragment) {
        return [fragment](QProcess&, const QString& log) { return log.contains(fragment); };
    };
    struct Moment {
        const char* name;
        // Whether the program has reached the moment.
        std::function<bool(QProcess& program, const QString& log)> reached;
        bool onTheSilentDisplay = false;
        int signalNumber = SIGTERM;
    };
    const auto loading = [](QProcess& program, const QString&) {
        return mapped(program.processId(), "libQt6Core");
    };
    const std::vector<Moment> moments = {
        {"with its libraries being loaded", loading},
        {"with its libraries being loaded, by SIGHUP", loading, false, SIGHUP},
        {"with its libraries being loaded, by SIGINT", loading, false, SIGINT},
        {"connecting to a display that does not answer",
         [&silent](QProcess&, const QString&) { return silent.server().hasPendingConnections(); },
         true},
        {"as soon as it catches the signal",
         [](QProcess& program, const QString&) { return catchesTermination(program.processId()); }},
        {"with the lock taken", [&lock](QProcess&, const QString&) { return QFile::exists(lock); }},
        {"with the lock taken, by SIGINT",
         [&lock](QProcess&, const QString&) { return QFile::exists(lock); }, false, SIGINT},
        {"having logged its start", logged(u"Pemroy started"_s)},
        {"with the hotkey registered", logged(u"Registered dictation hotkey"_s)},
        {"with the hotkey registered, by SIGINT", logged(u"Registered dictation hotkey"_s), false,
         SIGINT},
    };
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        QProcessEnvironment environment = desktop.environment();
        environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
        if (moment.onTheSilentDisplay) {
            environment.insert(u"DISPLAY"_s, silent.name());
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.start(test::RunningProgram::path(), {});
        ASSERT_TRUE(program.waitForStarted());
        QString log;
        const QDeadlineTimer deadline(test::scaled(20000));
        while (!moment.reached(program, log) && !deadline.hasExpired() &&
               program.state() == QProcess::Running) {
            // Short: the early moments pass in a few milliseconds.
            program.waitForReadyRead(1);
            log += QString::fromUtf8(program.readAll());
            silent.server().waitForNewConnection(0);
        }
        ASSERT_TRUE(moment.reached(program, log)) << log.toStdString();
        ::kill(pid_t(program.processId()), moment.signalNumber);
        const bool ended = program.waitForFinished(test::scaled(20000));
        if (!ended) {
            test::stopProcess(program, 60000);
        }
        log += QString::fromUtf8(program.readAll());
        EXPECT_TRUE(ended) << log.toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << log.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << log.toStdString();
        EXPECT_TRUE(log.contains(u"Quitting on SIG"_s +
                                 QString::fromLocal8Bit(sigabbrev_np(moment.signalNumber))))
            << log.toStdString();
        EXPECT_FALSE(QFile::exists(lock)) << "the lock was left behind\n" << log.toStdString();
        QFile::remove(lock);
    }
}

} // namespace
} // namespace pemroy
