// The README's two set-up commands, run against stand-ins for the system tools they call, so
// that what they would do on a fresh machine is seen without installing or building anything.
#include "scripts/script_stand_ins.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::runScript;
using test::ScriptRun;
using test::ToolFolder;

// The tests run as root under CI: a stand-in written over a tool's link must replace the link,
// never write through it into the tool (here a "system" folder of the test's own).
TEST(SetupScriptsTest, AStandInReplacesTheToolsLinkAndLeavesTheToolAlone) {
    const QTemporaryDir system;
    const QString tool = system.filePath(QStringLiteral("pemroy-tool"));
    QFile real(tool);
    ASSERT_TRUE(real.open(QIODevice::WriteOnly));
    real.write("#!/bin/sh\necho the real tool\n");
    real.close();
    ASSERT_TRUE(real.setPermissions(real.permissions() | QFileDevice::ExeOwner));
    const test::ScopedEnvironment path("PATH",
                                       QFile::encodeName(system.path()) + ':' + qgetenv("PATH"));
    const ToolFolder tools;
    tools.link(QStringLiteral("pemroy-tool"));
    ASSERT_TRUE(QFileInfo(tools.file(QStringLiteral("pemroy-tool"))).isSymLink());

    tools.script(QStringLiteral("pemroy-tool"), QStringLiteral("echo the stand-in"));

    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    EXPECT_EQ(real.readAll(), "#!/bin/sh\necho the real tool\n");
    const QFileInfo standIn(tools.file(QStringLiteral("pemroy-tool")));
    EXPECT_FALSE(standIn.isSymLink());
    EXPECT_TRUE(standIn.isExecutable());
}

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

// apt's output is the user's own business: the log and its folder are private, also where an
// earlier version left them readable by everyone, and the second install (the test tools')
// keeps the first one's log after it, each run under a line of its own.
TEST(SetupScriptsTest, BootstrapsLogIsPrivateAndKeptFromRunToRun) {
    const ToolFolder tools;
    tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
    tools.script(QStringLiteral("apt-get"), QStringLiteral("echo \"apt-get was run: $*\""));
    const QString folder = tools.file(QStringLiteral(".cache/pemroy"));
    const QString log = folder + QStringLiteral("/bootstrap.log");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile earlier(log);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier version's log\n");
    earlier.close();
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                          QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(log, everyone);
    QFile::setPermissions(folder, everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                      QFileDevice::ExeOther);

    const ScriptRun first = runScript(QStringLiteral("scripts/bootstrap"), tools);
    const ScriptRun second =
        runScript(QStringLiteral("scripts/bootstrap"), tools, {}, {QStringLiteral("--tests")});

    EXPECT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(folder) & others, 0);
    EXPECT_EQ(QFile::permissions(log) & others, 0);
    EXPECT_TRUE(QFileInfo(log).isWritable());
    QFile kept(log);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kept.readAll());
    // The first run installs no test tool; the second does.
    const qsizetype firstInstall = text.indexOf(QStringLiteral("apt-get was run: install"));
    const qsizetype secondInstall =
        text.indexOf(QStringLiteral("apt-get was run: install"), firstInstall + 1);
    ASSERT_GE(firstInstall, 0) << text.toStdString();
    ASSERT_GT(secondInstall, firstInstall) << text.toStdString();
    const auto lineAt = [&text](qsizetype at) {
        return text.mid(at).section(QLatin1Char('\n'), 0, 0);
    };
    EXPECT_FALSE(lineAt(firstInstall).contains(QStringLiteral("xvfb"))) << text.toStdString();
    EXPECT_TRUE(lineAt(secondInstall).contains(QStringLiteral("xvfb"))) << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("an earlier version's log\n")));
    const QRegularExpression header(QStringLiteral("^==== .*scripts/bootstrap( --tests)?: "),
                                    QRegularExpression::MultilineOption);
    EXPECT_EQ(text.count(header), 2) << text.toStdString();
}

// Installing takes minutes on a fresh machine: the terminal says so, and says how far apt has
// come, in a few lines, as apt downloads, unpacks and sets up the packages.
TEST(SetupScriptsTest, BootstrapSaysHowFarTheInstallationHasCome) {
    const ToolFolder tools;
    tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
    tools.script(QStringLiteral("find"), QStringLiteral("exit 0")); // the lists are old
    tools.script(
        QStringLiteral("apt-get"),
        QStringLiteral("case \"$*\" in *install*) ;; *) echo 'Get:1 lists'; exit 0;; esac\n"
                       "echo '2 upgraded, 198 newly installed, 0 to remove and 0 not upgraded.'\n"
                       "for step in 'Get:%d http://deb.debian.org/debian a-package' "
                       "'Unpacking p%d (1.0) ...' 'Setting up p%d (1.0) ...'; do\n"
                       "  i=1; while [ $i -le 200 ]; do printf \"$step\\n\" $i; "
                       "i=$((i+1)); done\n"
                       "done"));

    const ScriptRun run = runScript(QStringLiteral("scripts/bootstrap"), tools);

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    for (const char* said :
         {"refreshing the package lists", "200 packages to download, unpack and set up",
          "takes minutes", "downloaded 20 of 200", "downloaded 200 of 200", "unpacked 100 of 200",
          "set up 200 of 200", "bootstrap: done"}) {
        EXPECT_TRUE(run.output.contains(QString::fromLatin1(said))) << said << "\n"
                                                                    << run.output.toStdString();
    }
    EXPECT_LT(run.output.count(QLatin1Char('\n')), 45) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("Unpacking"))) << run.output.toStdString();
}

} // namespace
} // namespace pemroy
