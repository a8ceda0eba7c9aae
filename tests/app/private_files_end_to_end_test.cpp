// The real program's own files on a private desktop: every file and folder it keeps in the
// user's configuration and data folders is the user's alone, on a first start and after an
// earlier build left them open to others. Ended from outside, it leaves nothing behind:
// SIGTERM, SIGHUP and SIGINT (a logout, `kill`, a service manager, Ctrl+C in its terminal) end it
// as its Quit does, its lock and socket gone with it, and a run
// killed outright leaves no file in the temporary folder or anywhere else, also when TMPDIR
// names no folder, and the files earlier builds left there go at the next start.

#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// lstat reads a link itself, not what it points to. The struct starts zeroed, so a path that
// cannot be read gives 0, which matches neither 0600 nor 0700 and is reported as wrong. The mask
// drops the file type: 0100600 becomes 0600.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

// The folder and everything in it.
QStringList entriesUnder(const QString& folder) {
    // The iterator yields only what is inside the folder, so the folder itself is put in first. A
    // folder that does not exist is therefore still listed, and openToOthers then reports it.
    QStringList entries = {folder};
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        entries.append(walk.next());
    }
    return entries;
}

// Every entry that is not 0700 (a folder) or 0600 (a file), with its rights.
QStringList openToOthers(const QStringList& entries) {
    QStringList open;
    for (const QString& entry : entries) {
        const mode_t expected = QFileInfo(entry).isDir() ? 0700 : 0600;
        if (modeOf(entry) != expected) {
            // Written in octal, as chmod takes it: a file with mode 0644 is listed as its path
            // followed by 644.
            open.append(entry + QStringLiteral(" %1").arg(modeOf(entry), 3, 8));
        }
    }
    return open;
}

TEST(PrivateFilesEndToEndTest, EveryFileAndFolderTheProgramKeepsIsTheUsersAlone) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    if (!sound.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << sound.log();
    }
    ASSERT_TRUE(QFile::exists(test::RunningProgram::path()));
    QProcessEnvironment environment = desktop.environment();
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromUtf8(sound.server()));
    const QString settings = QDir(environment.value(QStringLiteral("XDG_CONFIG_HOME")))
                                 .filePath(QStringLiteral("Pemroy"));
    const QString data = QDir(desktop.dataHome()).filePath(QStringLiteral("Pemroy"));
    const QStringList expected = {settings + QStringLiteral("/Pemroy.ini"),
                                  data + QStringLiteral("/Logs/pemroy.log"),
                                  data + QStringLiteral("/database.sqlite")};
    // The hotkey line in the log is the sign that the start has got far enough. The program is
    // local to the lambda, so its object is gone before the folders are walked.
    const auto startOnce = [&] {
        test::RunningProgram program(environment);
        EXPECT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << program.log().toStdString();
    };

    startOnce();
    const QStringList entries = entriesUnder(settings) + entriesUnder(data);
    // Without this check, a run that wrote nothing to these places could pass the test of the
    // rights with too little to look at.
    for (const QString& file : expected) {
        EXPECT_TRUE(entries.contains(file)) << file.toStdString();
    }
    // Joined into one string, so that a failure prints each offending path with its rights.
    EXPECT_EQ(openToOthers(entries).join(u'\n').toStdString(), "");

    // As an earlier build left them: readable by everyone.
    for (const QString& entry : entries) {
        // Folders keep their execute bits, so they can still be entered. A chmod that failed would
        // leave the entry private, and the second start would then prove nothing about it, so the
        // test stops there.
        ASSERT_EQ(
            ::chmod(QFile::encodeName(entry).constData(), QFileInfo(entry).isDir() ? 0755 : 0644),
            0)
            << entry.toStdString();
    }
    startOnce();
    // The folders are walked again instead of reusing the list, so that files made by the second
    // start are checked too.
    EXPECT_EQ(openToOthers(entriesUnder(settings) + entriesUnder(data)).join(u'\n').toStdString(),
              "");
}

// The program, started in `workingFolder` with the temporary folder `temporaryFolder`.
class ProgramEndedFromOutside {
public:
    // The environment is taken by value, so TMPDIR changes only for this run and not for the
    // caller's next one. The channels are merged so that readLog() gets standard error as well as
    // standard output.
    ProgramEndedFromOutside(QProcessEnvironment environment, const QString& workingFolder,
                            const QString& temporaryFolder) {
        environment.insert(u"TMPDIR"_s, temporaryFolder);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(workingFolder);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(test::RunningProgram::path(), {});
    }
    // Also runs when an ASSERT leaves the test early, so the process does not outlive the case.
    ~ProgramEndedFromOutside() { test::stopProcess(process_, 5000); }
    ProgramEndedFromOutside(const ProgramEndedFromOutside&) = delete;
    ProgramEndedFromOutside& operator=(const ProgramEndedFromOutside&) = delete;

    // Searches the whole log so far, so a line that came before the call is found at once. Gives
    // up early when the process has ended, since no further line can come.
    bool waitForLog(const QString& fragment, int timeout_ms) {
        const QDeadlineTimer deadline(timeout_ms);
        while (!readLog().contains(fragment)) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            // No event loop runs here: this wait is what lets QProcess take in output and notice
            // the end of the process.
            process_.waitForReadyRead(100);
        }
        return true;
    }
    // Ready, with the recogniser's dictionary made (an open file of its name).
    bool waitUntilReady() {
        if (!waitForLog(u"Registered dictation hotkey"_s, test::scaled(20000))) {
            return false;
        }
        // The dictionary has a deadline of its own, so before scaling the two waits together can
        // take up to 20 + 30 seconds. A signal sent before the dictionary exists would leave its
        // clean-up untested.
        const QDeadlineTimer deadline(test::scaled(30000));
        while (!holdsDictionary()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
        return true;
    }
    // Sends the signal and waits for the end.
    bool end(int signalNumber) {
        ::kill(pid_t(process_.processId()), signalNumber);
        const bool ended = process_.waitForFinished(test::scaled(10000));
        // Collects what the program wrote while it was ending, such as its quitting lines, which
        // the tests look for afterwards.
        readLog();
        return ended;
    }
    const QString& readLog() {
        // readAll() empties the buffer of the process, so the text is added to what was read
        // before. The reference returned is to the growing log itself.
        log_ += QString::fromUtf8(process_.readAll());
        return log_;
    }
    const QProcess& process() const { return process_; }

private:
    // Looks at the links in /proc/<pid>/fd instead of a folder, so a file that is held open but no
    // longer has a name in any folder is found too: Linux still shows its old name there, followed
    // by "(deleted)".
    bool holdsDictionary() const {
        const QString descriptors = u"/proc/%1/fd"_s.arg(process_.processId());
        for (const QString& descriptor :
             QDir(descriptors).entryList(QDir::AllEntries | QDir::System)) {
            // readlink writes no terminating zero. The array is zeroed and its last byte held
            // back, so the target always ends properly. A descriptor closed since the listing
            // gives -1 and is passed over.
            char target[4096] = {};
            const QByteArray link = QFile::encodeName(descriptors + u'/' + descriptor);
            if (::readlink(link.constData(), target, sizeof target - 1) > 0 &&
                QByteArray(target).contains("pemroy-dictionary")) {
                return true;
            }
        }
        return false;
    }

    QProcess process_;
    QString log_;
};

// Names only, one level deep. Hidden and System make dot files, sockets and broken links count as
// leftovers too. A folder that does not exist gives an empty list, which the case with a missing
// TMPDIR relies on.
QStringList entriesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A macro, so that it expands in the test's own body: a return in it ends the test, where one in a
// helper function would end only the helper.
#define SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound)                                             \
    if (!(desktop).available()) {                                                                  \
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << (desktop).reason().toStdString();     \
    }                                                                                              \
    if (!(sound).running()) {                                                                      \
        PEMROY_SKIP_UNLESS_CI() << "no private sound server: " << (sound).log();                   \
    }

TEST(PrivateFilesEndToEndTest, TermHangUpAndInterruptEndItAsQuitDoes) {
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound);
    QProcessEnvironment environment = desktop.environment();
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        // Gives the name without its prefix, "HUP" for SIGHUP, so the log line below is put
        // together as "Quitting on SIGHUP".
        const char* const name = sigabbrev_np(signalNumber);
        const QTemporaryDir scratch;
        // One folder serves as both working and temporary folder, so a single look at it finds
        // leftovers of either kind.
        ProgramEndedFromOutside program(environment, scratch.path(), scratch.path());
        ASSERT_TRUE(program.waitUntilReady()) << name << "\n" << program.readLog().toStdString();
        ASSERT_TRUE(program.end(signalNumber)) << name;
        // A signal left to its default action would show as CrashExit. A normal exit with code 0
        // means that the program caught it and ended by itself.
        EXPECT_EQ(program.process().exitStatus(), QProcess::NormalExit)
            << name << "\n"
            << program.readLog().toStdString();
        EXPECT_EQ(program.process().exitCode(), 0) << name;
        EXPECT_TRUE(program.readLog().contains(u"Quitting on SIG%1"_s.arg(QLatin1String(name))))
            << name;
        EXPECT_TRUE(program.readLog().contains(u"Quitting: hotkeys released, history closed"_s))
            << name;
        EXPECT_EQ(entriesIn(scratch.path()), QStringList()) << name;
        // The filter leaves aside whatever else the desktop keeps in its runtime folder. The same
        // desktop serves all three signals.
        EXPECT_EQ(entriesIn(desktop.runtimeFolder()).filter(u"org.pemroy.Pemroy"_s), QStringList())
            << name << ": the lock and the socket go with the program";
    }
}

TEST(PrivateFilesEndToEndTest, AKilledRunLeavesNoFileBehind) {
    const test::PrivateDesktop desktop;
    const test::PrivateSoundServer sound(test::PrivateSoundServer::pipeMicrophone());
    SKIP_WITHOUT_DESKTOP_AND_SOUND(desktop, sound);
    QProcessEnvironment environment = desktop.environment();
    environment.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound.server()));
    for (const bool temporaryFolderExists : {true, false}) {
        const char* const name = temporaryFolderExists ? "TMPDIR a folder" : "TMPDIR missing";
        const QTemporaryDir scratch;
        // Kept apart from the temporary folder, so that a file put in the working folder for want
        // of a usable TMPDIR is noticed.
        const QString working = scratch.filePath(u"work"_s);
        const QString temporary = scratch.filePath(u"tmp"_s);
        ASSERT_TRUE(QDir().mkpath(working));
        // Stays empty when there is no temporary folder, and the check after the kill then expects
        // nothing there.
        QStringList othersFiles;
        if (temporaryFolderExists) {
            ASSERT_TRUE(QDir().mkpath(temporary));
            // What earlier builds, killed, left in the temporary folder goes at the next start;
            // a file of anything else stays.
            othersFiles = {u"notes.txt"_s};
            // Of these three files only notes.txt may remain: the two .dict files have to be gone
            // after the run, which also must not add one of its own.
            for (const QString& file : {u"pemroy-dictionary-AbCdEf.dict"_s,
                                        u"pemroy-vocabulary-XyZ123.dict"_s, u"notes.txt"_s}) {
                QFile made(QDir(temporary).filePath(file));
                ASSERT_TRUE(made.open(QIODevice::WriteOnly)) << file.toStdString();
            }
        }
        ProgramEndedFromOutside program(environment, working, temporary);
        ASSERT_TRUE(program.waitUntilReady()) << name << "\n" << program.readLog().toStdString();
        // SIGKILL cannot be caught, so no clean-up code runs at the end. Whatever is gone
        // afterwards was already gone, or never had a name in the folder, while the program was
        // running.
        ASSERT_TRUE(program.end(SIGKILL)) << name;
        EXPECT_EQ(entriesIn(temporary), othersFiles) << name;
        EXPECT_EQ(entriesIn(working), QStringList()) << name;
    }
}

// The instance lock in the user's runtime folder is the user's alone; in a session without
// XDG_RUNTIME_DIR the program takes Qt's private fallback folder without Qt's warning about it
// ahead of the program's own lines, and a second start still finds the running instance there.
TEST(PrivateFilesEndToEndTest, TheInstanceLockIsPrivateAndNoRuntimeFolderMakesNoNoise) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QProcessEnvironment withRuntimeFolder = desktop.environment();
    QProcessEnvironment withoutRuntimeFolder = withRuntimeFolder;
    withoutRuntimeFolder.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // Qt makes its fallback runtime folder in the temporary folder. Pointing TMPDIR at one of the
    // test's own keeps it apart from the real user's and lets the test find it.
    withoutRuntimeFolder.insert(QStringLiteral("TMPDIR"), temporary.path());
    struct Case {
        const char* name;
        QProcessEnvironment environment;
    };
    const Case cases[] = {{"runtime folder set", withRuntimeFolder},
                          {"no runtime folder", withoutRuntimeFolder}};
    for (const Case& c : cases) {
        test::RunningProgram program(c.environment);
        ASSERT_TRUE(program.waitFor(QStringLiteral("Registered dictation hotkey"), 20000))
            << c.name << ": " << program.log().toStdString();
        EXPECT_FALSE(program.log().contains(QStringLiteral("XDG_RUNTIME_DIR")))
            << c.name << ": " << program.log().toStdString();

        // Empty in the case without a runtime folder. The folder is then the one Qt made, whose
        // name ends with the user's name and is matched by the wildcard.
        QString folder = c.environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        if (folder.isEmpty()) {
            const QStringList made =
                QDir(temporary.path()).entryList({QStringLiteral("runtime-*")}, QDir::Dirs);
            // Has to hold before first() is called, which needs a list that is not empty.
            ASSERT_EQ(made.size(), 1) << c.name;
            folder = QDir(temporary.path()).filePath(made.first());
            EXPECT_EQ(modeOf(folder), mode_t(0700)) << c.name;
        }
        const QString lock = QDir(folder).filePath(QStringLiteral("org.pemroy.Pemroy.lock"));
        ASSERT_TRUE(QFileInfo::exists(lock)) << c.name << ": " << lock.toStdString();
        EXPECT_EQ(modeOf(lock), mode_t(0600)) << c.name;

        // Started while the first program is still running, with the same environment, so both
        // look in the same folder. It has to end by itself with code 0; a start that went on
        // running beside the first would fail the wait.
        QProcess second;
        second.setProcessEnvironment(c.environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(test::RunningProgram::path(), {});
        ASSERT_TRUE(second.waitForFinished(test::scaled(20000))) << c.name;
        const QString said = QString::fromUtf8(second.readAll());
        EXPECT_EQ(second.exitCode(), 0) << c.name << ": " << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("XDG_RUNTIME_DIR"))) << c.name;
    }
}

} // namespace
} // namespace pemroy
