// The README's two set-up commands, run against stand-ins for the system tools they call, so
// that what they would do on a fresh machine is seen without installing or building anything.
#include "scripts/script_stand_ins.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::runScript;
using test::ScriptRun;
using test::ToolFolder;

TEST(SetupScriptsTest, BootstrapWithoutRootOrSudoNamesTheMissingPackagesAndTheCommand) {
    const ToolFolder tools;
    tools.script(QStringLiteral("id"), QStringLiteral("echo 1000"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
    tools.script(QStringLiteral("apt-get"), QStringLiteral("echo apt-get was called; exit 1"));

    const ScriptRun run = runScript(QStringLiteral("scripts/bootstrap"), tools);

    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("command not found")))
        << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("apt-get was called")));
    // Every package is missing here, so both the list and the command name them all.
    const QRegularExpression listed(QStringLiteral("missing: .*\\bg\\+\\+ cmake\\b"));
    const QRegularExpression command(
        QStringLiteral("apt-get install -y --no-install-recommends .*\\bg\\+\\+ cmake\\b"));
    EXPECT_TRUE(listed.match(run.output).hasMatch()) << run.output.toStdString();
    EXPECT_TRUE(command.match(run.output).hasMatch()) << run.output.toStdString();
}

// scripts/run and then scripts/test, as the README orders them: both must configure the
// build folder alike, or the second compiles everything again.
TEST(SetupScriptsTest, RunAndTestBuildInOneConfiguration) {
    const ToolFolder tools;
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("echo 'install ok installed'"));
    tools.script(QStringLiteral("nproc"), QStringLiteral("echo 1"));
    tools.script(QStringLiteral("ctest"), QStringLiteral("exit 0"));
    tools.script(QStringLiteral("clang-format"), QStringLiteral("exit 0"));
    tools.script(QStringLiteral("xargs"), QStringLiteral("exit 0"));
    tools.script(QStringLiteral("git"), QStringLiteral("exit 0"));
    // Records how each script configures; "building" leaves the folder configured.
    tools.script(QStringLiteral("cmake"),
                 QStringLiteral("if [ \"$1\" = -S ]; then echo \"$@\" >> \"%1\"; fi")
                     .arg(tools.file(QStringLiteral("configurations"))));
    const QTemporaryDir runBuild;
    const QTemporaryDir testBuild;

    runScript(QStringLiteral("scripts/run"), tools,
              {QStringLiteral("PEMROY_BUILD_DIR=") + runBuild.path()});
    runScript(QStringLiteral("scripts/test"), tools,
              {QStringLiteral("PEMROY_BUILD_DIR=") + testBuild.path()});

    QFile recorded(tools.file(QStringLiteral("configurations")));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    QStringList lines =
        QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    lines[0].replace(runBuild.path(), QStringLiteral("BUILD"));
    lines[1].replace(testBuild.path(), QStringLiteral("BUILD"));
    EXPECT_EQ(lines[0].toStdString(), lines[1].toStdString());
}

// scripts/run installs only what building and running need; scripts/test adds what the tests
// and benchmarks need.
TEST(SetupScriptsTest, RunInstallsNoTestPackagesAndTestInstallsThemAll) {
    const ToolFolder tools;
    const QString installs = tools.file(QStringLiteral("installs"));
    tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
    tools.script(
        QStringLiteral("apt-get"),
        QStringLiteral("case \"$*\" in *install*) echo \"$*\" >> \"%1\";; esac").arg(installs));
    for (const char* tool : {"cmake", "ctest", "clang-format", "xargs", "git"}) {
        tools.script(QString::fromLatin1(tool), QStringLiteral("exit 0"));
    }
    tools.script(QStringLiteral("nproc"), QStringLiteral("echo 1"));
    const QTemporaryDir build;
    const QStringList environment{QStringLiteral("PEMROY_BUILD_DIR=") + build.path()};

    const auto installedBy = [&](const QString& script) {
        QFile::remove(installs);
        const ScriptRun run = runScript(script, tools, environment);
        QFile file(installs);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << run.output.toStdString();
        return QString::fromUtf8(file.readAll())
            .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    };
    const QStringList byRun = installedBy(QStringLiteral("scripts/run"));
    const QStringList byTest = installedBy(QStringLiteral("scripts/test"));

    for (const char* needed : {"g++", "qt6-base-dev", "pocketsphinx-en-us", "apertium", "git",
                               "libmecab-dev", "mecab-ipadic-utf8"}) {
        EXPECT_TRUE(byRun.contains(QString::fromLatin1(needed))) << needed;
        EXPECT_TRUE(byTest.contains(QString::fromLatin1(needed))) << needed;
    }
    // The `mecab` command would bring a second dictionary of 200 MB that nothing reads.
    EXPECT_FALSE(byTest.contains(QStringLiteral("mecab")));
    for (const char* testOnly :
         {"libgtest-dev", "libbenchmark-dev", "xdotool", "xterm", "fzf", "xvfb", "clang-format"}) {
        EXPECT_FALSE(byRun.contains(QString::fromLatin1(testOnly))) << testOnly;
        EXPECT_TRUE(byTest.contains(QString::fromLatin1(testOnly))) << testOnly;
    }
}

// apt's and dpkg's progress goes to a log whose place is printed; when a step fails, the end of
// the log is shown and the script fails.
TEST(SetupScriptsTest, BootstrapKeepsAptsOutputInALogAndShowsItsEndWhenAStepFails) {
    struct Case {
        const char* name;
        const char* installExit;
        int exitCode;
        bool showsTheEnd;
    };
    const Case cases[] = {
        {"the installation succeeds", "0", 0, false},
        {"the installation fails", "100", 1, true},
    };
    for (const Case& c : cases) {
        const ToolFolder tools;
        tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
        tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
        tools.script(QStringLiteral("apt-get"),
                     QStringLiteral("i=0; while [ $i -lt 300 ]; do echo \"Unpacking package $i\"; "
                                    "i=$((i+1)); done\n"
                                    "case \"$*\" in *install*) echo 'E: the last words'; exit %1;; "
                                    "esac")
                         .arg(QString::fromLatin1(c.installExit)));
        const QString log = tools.file(QStringLiteral(".cache/pemroy/bootstrap.log"));

        const ScriptRun run = runScript(QStringLiteral("scripts/bootstrap"), tools);

        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output.toStdString();
        EXPECT_TRUE(run.output.contains(log)) << c.name << "\n" << run.output.toStdString();
        EXPECT_LT(run.output.count(QStringLiteral("Unpacking")), 30) << c.name << "\n"
                                                                     << run.output.toStdString();
        EXPECT_EQ(run.output.contains(QStringLiteral("E: the last words")), c.showsTheEnd)
            << c.name << "\n"
            << run.output.toStdString();
        QFile kept(log);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_TRUE(kept.readAll().contains("Unpacking package 299")) << c.name;
    }
}

} // namespace
} // namespace pemroy
