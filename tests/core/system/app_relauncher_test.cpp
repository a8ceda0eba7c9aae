#include "core/system/app_relauncher.h"
#include "platform/linux/linux_relauncher.h"
#include "platform/linux/lock_release_wait.h"
#include "platform/sim/sim_relauncher.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

#include <signal.h>
#include <unistd.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

// What the new instance takes over is put down before it starts; it is told to take over, and
// the application is asked to quit.
TEST(AppRelauncherTest, RelaunchHandsOverStartsTheNewInstanceAndAsksToQuit) {
    test::ScopedPlatform platform;
    simRelauncher().setProcessId(4321);
    qsizetype startedWhenHandedOver = -1;
    const AppRelauncher relauncher(*platform->relauncher, [&startedWhenHandedOver] {
        startedWhenHandedOver = simRelauncher().startedSuccessors().size();
    });

    EXPECT_TRUE(relauncher.relaunch());

    EXPECT_EQ(startedWhenHandedOver, 0);
    const QList<QStringList> started{{AppRelauncher::kTakeOverOption, u"4321"_s}};
    EXPECT_EQ(simRelauncher().startedSuccessors(), started);
    EXPECT_EQ(simRelauncher().quitRequests(), 1);
    const QStringList lines = platform->logStore->recentLines(5);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().contains(
        u"[default] org.pemroy.Pemroy/AppRelauncher: Relaunch requested pid=4321"_s))
        << lines.back().toStdString();
}

// The new instance finds the process it takes over from after the option; anything else there
// names none, and it starts as any other start does.
TEST(AppRelauncherTest, TheNewInstanceReadsWhomItTakesOverFrom) {
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<qint64> predecessor;
    };
    const Case cases[] = {
        {"after the option", {AppRelauncher::kTakeOverOption, u"4321"_s}, 4321},
        {"among others", {u"--verbose"_s, AppRelauncher::kTakeOverOption, u"7"_s}, 7},
        {"no option", {u"4321"_s}, std::nullopt},
        {"no number", {AppRelauncher::kTakeOverOption}, std::nullopt},
        {"not a number", {AppRelauncher::kTakeOverOption, u"x1"_s}, std::nullopt},
        {"not a process", {AppRelauncher::kTakeOverOption, u"-1"_s}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppRelauncher::predecessorIn(c.arguments), c.predecessor) << c.name;
    }
}

// A new instance that cannot start takes nothing over: what was put down for it is taken back,
// and the application keeps running.
TEST(AppRelauncherTest, FailedLaunchWithdrawsTheHandoverAndKeepsTheApplicationRunning) {
    test::ScopedPlatform platform;
    simRelauncher().setLaunchError(u"No such file or directory"_s);
    int handedOver = 0;
    int withdrawn = 0;
    const AppRelauncher relauncher(
        *platform->relauncher, [&handedOver] { ++handedOver; }, [&withdrawn] { ++withdrawn; });

    EXPECT_EQ(relauncher.relaunchOrFailureReason(), std::optional(u"No such file or directory"_s));

    EXPECT_EQ(handedOver, 1);
    EXPECT_EQ(withdrawn, 1);
    EXPECT_EQ(simRelauncher().quitRequests(), 0);
    const QStringList lines = platform->logStore->recentLines(5);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().contains(u"[error] org.pemroy.Pemroy/AppRelauncher: The new "
                                      "instance could not be started: No such file or "
                                      "directory"_s))
        << lines.back().toStdString();
}

// The new instance is the program itself, started with its arguments as words (no shell reads
// the folder's name or the arguments), in a session of its own so that it outlives this one.
TEST(LinuxRelauncherTest, StartsTheProgramDetachedWithItsArgumentsAsTheyAre) {
    const QTemporaryDir dir;
    const QString folder = dir.filePath(u"Bob's \"$(touch p)\" apps"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString marker = dir.filePath(u"started"_s);
    const QString program = QDir(folder).filePath(u"pemroy"_s);
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s|%s|%s|%s' \"$0\" \"$1\" \"$2\" \"$(ps -o sid= -p $$)\" > '" +
               QFile::encodeName(marker) + ".part' && mv '" + QFile::encodeName(marker) +
               ".part' '" + QFile::encodeName(marker) + "'\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);

    LinuxRelauncher relauncher(program);
    relauncher.startSuccessor({u"--take-over"_s, u"$HOME `x`"_s});
    const QDeadlineTimer deadline(test::scaled(10000));
    while (!QFile::exists(marker) && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    const QStringList seen = QString::fromUtf8(started.readAll()).split(u'|');
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], program);
    EXPECT_EQ(seen[1], u"--take-over"_s);
    EXPECT_EQ(seen[2], u"$HOME `x`"_s);
    EXPECT_NE(seen[3].trimmed().toLongLong(), qint64(getsid(0))) << "a session of its own";
    EXPECT_FALSE(QFile::exists(dir.filePath(u"p"_s)));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(u"p"_s)));
}

// A SIGTERM (or SIGINT) this process catches during a restart ends the new instance too, once,
// whenever it came: before the new instance was started (it ends as it starts), or while it
// runs, also when a second one follows. The old instance waits for the new one no longer, and
// what it handed over, which nobody takes over now, goes.
TEST(LinuxRelauncherTest, ATerminationDuringTheRestartEndsTheNewInstanceOnce) {
    struct Case {
        const char* name;
        bool beforeTheStart;
    };
    for (const Case& c : {Case{"before the start", true}, Case{"while it runs", false}}) {
        SCOPED_TRACE(c.name);
        const QTemporaryDir dir;
        const QString program = dir.filePath(u"pemroy"_s);
        const QString ready = program + u".ready"_s;
        const QString caught = program + u".caught"_s;
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Notes each signal it catches, and runs for a few seconds.
        file.write("#!/bin/sh\ntrap 'echo caught >> \"$0.caught\"' TERM INT\n: > \"$0.ready\"\n"
                   "i=0\nwhile [ $i -lt 40 ]; do sleep 0.05; i=$((i + 1)); done\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        const QString handover = dir.filePath(u"handover"_s);
        QFile(handover).open(QIODevice::WriteOnly);

        LinuxRelauncher relauncher(program);
        if (c.beforeTheStart) {
            relauncher.passOnTermination(SIGTERM);
        }
        relauncher.startSuccessor({});
        if (!c.beforeTheStart) {
            const QDeadlineTimer started(test::scaled(10000));
            while (!QFile::exists(ready) && !started.hasExpired()) {
                QThread::msleep(10);
            }
            ASSERT_TRUE(QFile::exists(ready));
            relauncher.passOnTermination(SIGTERM);
            relauncher.passOnTermination(SIGINT);
        }
        QElapsedTimer waited;
        waited.start();
        relauncher.waitForSuccessor(handover);
        EXPECT_LT(waited.elapsed(), 1500) << "waited for the new instance to run its course";
        EXPECT_FALSE(QFile::exists(handover));
        if (!c.beforeTheStart) {
            // The shell runs its trap once the sleep under way ends.
            QThread::msleep(300);
            QFile notes(caught);
            ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
            EXPECT_EQ(notes.readAll(), QByteArray("caught\n"));
        }
    }
}

// The times this thread has given up the processor to wait so far: each wake-up from a wait
// ends with one.
qint64 voluntarySwitchesOfThisThread() {
    QFile status(u"/proc/self/task/%1/status"_s.arg(gettid()));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:")) {
            return line.split(':').value(1).trimmed().toLongLong();
        }
    }
    return -1;
}

// A lock file and a process standing in for the instance that holds it, which runs until the
// test ends it.
class LockReleaseWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile lock(lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        holder_.start(u"sleep"_s, {u"infinity"_s});
        ASSERT_TRUE(holder_.waitForStarted());
    }
    void TearDown() override {
        holder_.kill();
        holder_.waitForFinished();
    }
    QString lockPath() const { return dir_.filePath(u"org.pemroy.Pemroy.lock"_s); }

    QTemporaryDir dir_;
    QProcess holder_;
};

// The new instance waits for the lock as long as the old one holds it and runs, however long
// that takes (two instances never run side by side), and sleeps meanwhile: a second of waiting
// wakes it no more than a few times, where asking again and again would wake it every few
// milliseconds. It goes on as soon as the lock is let go of, or its holder ends without.
TEST_F(LockReleaseWaitTest, TheWaitLastsAsLongAsTheLockIsHeldAndSleeps) {
    struct Case {
        const char* name;
        bool removeTheLock;
    };
    for (const Case& c : {Case{"the lock let go of", true}, Case{"its holder ended", false}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::optional<qint64> switchesAtFirstLook;
        std::optional<qint64> switchesAtSecondLook;
        bool waitingWhenReleased = false;
        bool returned = false;
        QTimer::singleShot(test::scaled(200),
                           [&] { switchesAtFirstLook = voluntarySwitchesOfThisThread(); });
        QTimer::singleShot(test::scaled(200) + 1000, [&] {
            switchesAtSecondLook = voluntarySwitchesOfThisThread();
            waitingWhenReleased = !returned;
            if (c.removeTheLock) {
                QFile::remove(lockPath());
            } else {
                holder_.kill();
            }
        });
        LockReleaseWait::until(lockPath(), holder_.processId());
        returned = true;
        EXPECT_TRUE(waitingWhenReleased);
        ASSERT_TRUE(switchesAtFirstLook && switchesAtSecondLook);
        EXPECT_LE(*switchesAtSecondLook - *switchesAtFirstLook, 5);
    }
}

} // namespace
} // namespace pemroy
