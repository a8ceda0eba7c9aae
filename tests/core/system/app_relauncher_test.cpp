#include "core/system/app_relauncher.h"
#include "platform/linux/linux_relauncher.h"
#include "platform/sim/sim_relauncher.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(AppRelauncherTest, ScriptWaitsForTheProcessThenStartsTheProgram) {
    EXPECT_EQ(AppRelauncher::relaunchScript(4321, QStringLiteral("/opt/Pemroy/bin/pemroy")),
              QStringLiteral("while /bin/kill -0 4321 2>/dev/null; do\n"
                             "  /bin/sleep 0.1\n"
                             "done\n"
                             "exec '/opt/Pemroy/bin/pemroy'"));
}

TEST(AppRelauncherTest, QuotesAPathAsOneShellWord) {
    struct Case {
        const char* name;
        QString path;
        QString quoted;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("/usr/bin/pemroy"), QStringLiteral("'/usr/bin/pemroy'")},
        {"apostrophe", QStringLiteral("/home/me/Bob's apps/pemroy"),
         QStringLiteral("'/home/me/Bob'\\''s apps/pemroy'")},
        {"only quotes", QStringLiteral("''"), QStringLiteral("''\\'''\\'''")},
        {"shell characters stay literal", QStringLiteral("/a $HOME/`x`/\"b\"\\c"),
         QStringLiteral("'/a $HOME/`x`/\"b\"\\c'")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppRelauncher::shellQuoted(c.path), c.quoted) << c.name;
        QProcess echo;
        echo.start(QStringLiteral("/bin/sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("printf '%s|' ") + AppRelauncher::shellQuoted(c.path)});
        ASSERT_TRUE(echo.waitForFinished(test::scaled(5000))) << c.name;
        EXPECT_EQ(QString::fromUtf8(echo.readAllStandardOutput()), c.path + QLatin1Char('|'))
            << c.name;
    }
}

TEST(AppRelauncherTest, RelaunchLaunchesTheScriptAndAsksToQuit) {
    test::ScopedPlatform platform;
    simRelauncher().setProcessId(4321);
    simRelauncher().setProgramPath(QStringLiteral("/opt/Pemroy/bin/pemroy"));

    EXPECT_TRUE(AppRelauncher(*platform->relauncher).relaunch());

    EXPECT_EQ(
        simRelauncher().launchedScripts(),
        QStringList{AppRelauncher::relaunchScript(4321, QStringLiteral("/opt/Pemroy/bin/pemroy"))});
    EXPECT_EQ(simRelauncher().quitRequests(), 1);
    const QStringList lines = platform->logStore->recentLines(5);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().contains(
        QStringLiteral("[default] org.pemroy.Pemroy/AppRelauncher: Relaunch requested pid=4321")))
        << lines.back().toStdString();
}

TEST(AppRelauncherTest, FailedLaunchKeepsTheApplicationRunning) {
    test::ScopedPlatform platform;
    simRelauncher().setLaunchError(QStringLiteral("No such file or directory"));

    EXPECT_FALSE(AppRelauncher(*platform->relauncher).relaunch());

    EXPECT_EQ(simRelauncher().quitRequests(), 0);
    const QStringList lines = platform->logStore->recentLines(5);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.back().contains(
        QStringLiteral("[error] org.pemroy.Pemroy/AppRelauncher: "
                       "Relaunch helper could not be started: No such file or directory")))
        << lines.back().toStdString();
}

// Runs the waiting script with a real shell against a real process standing in for the old
// instance, and a stand-in program in a folder whose name has an apostrophe.
class RelaunchScriptTest : public ::testing::Test {
protected:
    static constexpr const char* kPoll_s = "0.01";

    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        const QString folder = dir_.filePath(QStringLiteral("Bob's apps"));
        ASSERT_TRUE(QDir().mkpath(folder));
        program_ = folder + QStringLiteral("/pemroy");
        QFile file(program_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s' \"$0\" >> " +
                   AppRelauncher::shellQuoted(startedMarker()).toUtf8() + "\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);

        // Runs until the test ends it, however long the test takes on a loaded machine.
        oldInstance_.start(QStringLiteral("sleep"), {QStringLiteral("infinity")});
        ASSERT_TRUE(oldInstance_.waitForStarted());
    }

    void TearDown() override {
        endOldInstance();
        if (script_.state() != QProcess::NotRunning) {
            script_.kill();
            script_.waitForFinished();
        }
    }

    void endOldInstance() {
        if (oldInstance_.state() != QProcess::NotRunning) {
            oldInstance_.kill();
            oldInstance_.waitForFinished();
        }
    }

    void startScript() {
        script_.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       AppRelauncher::relaunchScript(oldInstance_.processId(), program_, kPoll_s)});
        ASSERT_TRUE(script_.waitForStarted());
    }

    QString startedMarker() const { return dir_.filePath(QStringLiteral("started")); }

    QString programStarts() const {
        QFile marker(startedMarker());
        return marker.open(QIODevice::ReadOnly) ? QString::fromUtf8(marker.readAll()) : QString();
    }

    QTemporaryDir dir_;
    QString program_;
    QProcess oldInstance_;
    QProcess script_;
};

TEST_F(RelaunchScriptTest, StartsTheProgramOnceTheOldProcessHasEnded) {
    startScript();
    EXPECT_FALSE(script_.waitForFinished(300)) << "the script must wait for the old process";
    EXPECT_EQ(programStarts(), QString());

    endOldInstance();
    ASSERT_TRUE(script_.waitForFinished(test::scaled(10000)));
    EXPECT_EQ(script_.exitCode(), 0);
    EXPECT_EQ(programStarts(), program_);
}

// An old instance that takes long to quit (on a loaded machine) is waited for as long as it
// runs: giving up would leave the user who asked for a restart with no program at all. A shell
// beside it looks at the old instance 200 times, as the script does, however long that takes
// on this machine; the script still waits after that.
TEST_F(RelaunchScriptTest, NeverStartsASecondInstanceBesideALiveOne) {
    startScript();
    QProcess looks;
    looks.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("i=0; while [ $i -lt 200 ]; do /bin/kill -0 %1 && /bin/sleep %2; "
                                "i=$((i + 1)); done")
                     .arg(oldInstance_.processId())
                     .arg(QLatin1String(kPoll_s))});
    ASSERT_TRUE(looks.waitForFinished(test::scaled(120000)));
    EXPECT_FALSE(script_.waitForFinished(200)) << "the script gave up on a live old instance";
    EXPECT_EQ(oldInstance_.state(), QProcess::Running);
    EXPECT_EQ(programStarts(), QString());
}

TEST(LinuxRelauncherTest, ScriptRunsDetachedUnderTheShell) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString partial = marker + QStringLiteral(".part");
    LinuxRelauncher().launchDetachedScript(
        QStringLiteral("echo \"$0\" > %1 && mv %1 %2")
            .arg(AppRelauncher::shellQuoted(partial), AppRelauncher::shellQuoted(marker)));
    const QDeadlineTimer deadline(test::scaled(10000));
    while (!QFile::exists(marker) && !deadline.hasExpired()) {
        QThread::msleep(10);
    }
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().trimmed(), QByteArray("/bin/sh"));
}

} // namespace
} // namespace pemroy
