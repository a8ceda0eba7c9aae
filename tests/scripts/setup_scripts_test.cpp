// The README's two set-up commands, run against stand-ins for the system tools they call, so
// that what they would do on a fresh machine is seen without installing or building anything.
#include "scripts/script_stand_ins.h"
#include "support/scoped_environment.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

// CI runs the suite as a newcomer's desktop has it: a session bus on which a sound server owns
// the names every PulseAudio claims, and Python free to write its compiled modules (a setting of
// CI's own that forbids it is dropped). The building and the tests are stand-ins; the bus and the
// sound server are real.
TEST(SetupScriptsTest, CiRunsTheSuiteInASessionWhoseSoundServerOwnsItsNames) {
    for (const char* program : {"dbus-run-session", "dbus-send", "pulseaudio"}) {
        if (!test::installed(QString::fromLatin1(program))) {
            PEMROY_SKIP_UNLESS_CI()
                << program << " is not installed (scripts/bootstrap installs it)";
        }
    }
    const ToolFolder tools;
    for (const char* tool :
         {"dbus-run-session", "dbus-daemon", "dbus-send", "pulseaudio", "sleep"}) {
        tools.link(QString::fromLatin1(tool));
    }
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("echo 'install ok installed'"));
    tools.script(QStringLiteral("nproc"), QStringLiteral("echo 1"));
    for (const char* tool : {"cmake", "clang-format", "xargs", "git"}) {
        tools.script(QString::fromLatin1(tool), QStringLiteral("exit 0"));
    }
    // The tests see what a test would.
    const QString seen = tools.file(QStringLiteral("seen"));
    tools.script(QStringLiteral("ctest"),
                 QStringLiteral("{ echo \"bytecode=${PYTHONDONTWRITEBYTECODE-unset}\"; dbus-send "
                                "--session --print-reply --dest=org.freedesktop.DBus "
                                "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                "string:org.PulseAudio1; } > \"%1\" 2>&1")
                     .arg(seen));
    const QTemporaryDir build;

    const ScriptRun run = runScript(QStringLiteral(".ci/run"), tools,
                                    {QStringLiteral("PEMROY_BUILD_DIR=") + build.path(),
                                     QStringLiteral("PYTHONDONTWRITEBYTECODE=1")});

    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the tests did not run\n"
                                                << run.output.toStdString();
    const QString told = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(told.contains(QStringLiteral("bytecode=unset"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("boolean true"))) << told.toStdString();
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
// come, in a few lines, as apt downloads, unpacks and sets up the packages. dpkg may go back and
// forth between unpacking and setting up, and may set up more than apt counted (a package left
// half installed by an earlier run): each step's count only goes up and ends at the total.
TEST(SetupScriptsTest, BootstrapSaysHowFarTheInstallationHasCome) {
    // apt's output after its count of 200 packages; each word is a loop over packages from..to.
    struct Case {
        const char* name;
        const char* steps;
    };
    const Case cases[] = {
        {"one step after another", "Get:1:200 Unpacking:1:200 Setting:1:200"},
        {"dpkg going back and forth",
         "Get:1:200 Unpacking:1:1 Setting:1:1 Unpacking:2:2 Setting:2:2 Unpacking:3:120 "
         "Setting:3:60 Unpacking:121:200 Setting:61:200"},
        {"more set up than counted", "Get:1:200 Unpacking:1:200 Setting:1:230"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolFolder tools;
        tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
        tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
        tools.script(QStringLiteral("find"), QStringLiteral("exit 0")); // the lists are old
        tools.script(QStringLiteral("apt-get"),
                     QStringLiteral(
                         "case \"$*\" in *install*) ;; *) echo 'Get:1 lists'; exit 0;; esac\n"
                         "echo '2 upgraded, 198 newly installed, 0 to remove and 0 not upgraded.'\n"
                         "for steps in %1; do\n"
                         "  IFS=: read -r step i to <<EOF\n$steps\nEOF\n"
                         "  while [ $i -le $to ]; do case $step in\n"
                         "    Get) echo \"Get:$i http://deb.debian.org/debian a-package\";;\n"
                         "    Unpacking) echo \"Unpacking p$i (1.0) ...\";;\n"
                         "    Setting) echo \"Setting up p$i (1.0) ...\";;\n"
                         "  esac; i=$((i+1)); done\n"
                         "done")
                         .arg(QString::fromLatin1(c.steps)));

        const ScriptRun run = runScript(QStringLiteral("scripts/bootstrap"), tools);

        const std::string output = run.output.toStdString();
        EXPECT_EQ(run.exitCode, 0) << output;
        for (const char* said :
             {"refreshing the package lists", "200 packages to download, unpack and set up",
              "takes minutes", "downloaded 20 of 200", "unpacked 100 of 200", "bootstrap: done"}) {
            EXPECT_TRUE(run.output.contains(QString::fromLatin1(said))) << said << "\n" << output;
        }
        for (const char* step : {"downloaded", "unpacked", "set up"}) {
            const QRegularExpression told(
                QStringLiteral("^bootstrap: %1 (\\d+) of 200$").arg(QString::fromLatin1(step)),
                QRegularExpression::MultilineOption);
            QList<int> counts;
            for (const QRegularExpressionMatch& line : told.globalMatch(run.output)) {
                counts.append(line.captured(1).toInt());
            }
            ASSERT_FALSE(counts.isEmpty()) << step << "\n" << output;
            EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end(), std::greater_equal<>()),
                      counts.end())
                << step << " did not go up\n"
                << output;
            EXPECT_EQ(counts.last(), 200) << step << " did not end at the total\n" << output;
        }
        EXPECT_LT(run.output.count(QLatin1Char('\n')), 45) << output;
        EXPECT_FALSE(run.output.contains(QStringLiteral("Unpacking"))) << output;
    }
}

// What `scripts/bootstrap --tests` would install on a machine that has nothing: the packages it
// names.
QStringList packagesOfTheTestSetUp() {
    const ToolFolder tools;
    const QString installs = tools.file(QStringLiteral("installs"));
    tools.script(QStringLiteral("id"), QStringLiteral("echo 0"));
    tools.script(QStringLiteral("dpkg-query"), QStringLiteral("exit 1"));
    tools.script(
        QStringLiteral("apt-get"),
        QStringLiteral("case \"$*\" in *install*) echo \"$*\" >> \"%1\";; esac").arg(installs));
    const ScriptRun run =
        runScript(QStringLiteral("scripts/bootstrap"), tools, {}, {QStringLiteral("--tests")});
    QFile file(installs);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << run.output.toStdString();
    return QString::fromUtf8(file.readAll())
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// What dpkg, asked about `arguments`, prints.
QString askDpkg(const QStringList& arguments) {
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg-query"), arguments);
    dpkg.waitForFinished(test::scaled(60000));
    return QString::fromUtf8(dpkg.readAllStandardOutput());
}

// The package dpkg says a path holds (a pattern such as "*/gi/__init__.py" too); empty when none.
// dpkg may know a program in /usr/bin by its older name in /bin, where /bin leads to /usr/bin.
QString ownerOf(const QString& path) {
    QStringList names{path};
    if (path.startsWith(QStringLiteral("/usr/bin/")) ||
        path.startsWith(QStringLiteral("/usr/sbin/"))) {
        names.append(path.mid(4));
    }
    for (const QString& name : names) {
        // "python3-tk:amd64: /usr/lib/python3.11/tkinter/__init__.py", after any "diversion by
        // dash from: /bin/sh"
        const QStringList lines =
            askDpkg({QStringLiteral("-S"), name}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (!line.startsWith(QStringLiteral("diversion by "))) {
                return line.section(QLatin1Char(':'), 0, 0)
                    .section(QLatin1Char(','), 0, 0)
                    .trimmed();
            }
        }
    }
    return {};
}

// The packages installed with those named: their direct dependencies, as dpkg knows them.
QStringList dependenciesOf(const QStringList& packages) {
    const QString listed =
        askDpkg(QStringList{QStringLiteral("-W"), QStringLiteral("-f=${Depends},${Pre-Depends},")} +
                packages);
    QStringList names;
    for (const QString& alternatives : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString& dependency : alternatives.split(QLatin1Char('|'))) {
            // "python3-minimal (= 3.11.2-1+b1)", "libc6:any"
            names.append(dependency.trimmed()
                             .section(QLatin1Char(' '), 0, 0)
                             .section(QLatin1Char(':'), 0, 0));
        }
    }
    return names;
}

bool essential(const QString& package) {
    return askDpkg({QStringLiteral("-W"), QStringLiteral("-f=${Essential}"), package}) ==
           QStringLiteral("yes");
}

// Every program a test runs, and every module the test windows load, comes with
// `scripts/bootstrap --tests`: its package is named there, or comes with one that is (a direct
// dependency), or is on every Debian (essential). A tool named in a test's source that the table
// lacks fails the test, so that a new one is looked at; one missing here fails it under CI.
TEST(SetupScriptsTest, EveryToolATestRunsComesWithTheTestSetUp) {
    struct Tool {
        // A program's name, or a pattern of a file that dpkg knows (a module).
        const char* found;
        const char* package;
    };
    const Tool tools[] = {
        // the private desktop, and what tests do on it
        {"Xvfb", "xvfb"},
        {"openbox", "openbox"},
        {"trayer", "trayer"},
        {"xcompmgr", "xcompmgr"},
        {"xdotool", "xdotool"},
        {"setxkbmap", "x11-xkb-utils"},
        {"xprop", "x11-utils"},
        {"dbus-daemon", "dbus-daemon"},
        {"dbus-run-session", "dbus-daemon"},
        {"dbus-send", "dbus-bin"},
        {"gdbus", "libglib2.0-bin"},
        {"*/at-spi-bus-launcher", "at-spi2-core"},
        {"pulseaudio", "pulseaudio"},
        // programs that text is put into
        {"xterm", "xterm"},
        {"urxvt", "rxvt-unicode"},
        {"xfce4-terminal", "xfce4-terminal"},
        {"alacritty", "alacritty"},
        {"xclip", "xclip"},
        {"featherpad", "featherpad"},
        {"firefox-esr", "firefox-esr"},
        {"chromium", "chromium"},
        // clipboard managers beside the paste
        {"copyq", "copyq"},
        {"xfce4-clipman", "xfce4-clipman"},
        // the GTK and Tk windows, and the accessibility probe, in Debian's Python
        {"python3", "python3-minimal"},
        {"*/gi/__init__.py", "python3-gi"},
        {"*/Gtk-3.0.typelib", "gir1.2-gtk-3.0"},
        {"*/Atspi-2.0.typelib", "gir1.2-atspi-2.0"},
        {"*/tkinter/__init__.py", "python3-tk"},
        // the fields of every toolkit, in Debian's Python
        {"*/Gtk-4.0.typelib", "gir1.2-gtk-4.0"},
        {"*/PyQt5/QtWidgets.abi3.so", "python3-pyqt5"},
        {"*/PyQt6/QtWidgets.abi3.so", "python3-pyqt6"},
        // speech, translation, mentions
        {"espeak-ng", "espeak-ng"},
        {"sox", "sox"},
        {"pocketsphinx_continuous", "pocketsphinx"},
        {"apertium", "apertium"},
        {"git", "git"},
        // the scripts' own tests, and the system's
        {"ctest", "cmake"},
        {"locale", "libc-bin"},
        {"sleep", "coreutils"},
        {"true", "coreutils"},
        {"sh", "dash"},
        {"dpkg-query", "dpkg"},
    };
    // Debian's own folders: not a program of the same name that a user put first on the PATH.
    const QStringList systemFolders{QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"),
                                    QStringLiteral("/bin"), QStringLiteral("/usr/sbin"),
                                    QStringLiteral("/sbin")};
    const QStringList named = packagesOfTheTestSetUp();
    ASSERT_TRUE(named.contains(QStringLiteral("xvfb"))) << named.join(u' ').toStdString();
    const QStringList brought = dependenciesOf(named);
    QStringList known;
    for (const Tool& tool : tools) {
        const QString found = QString::fromLatin1(tool.found);
        const QString package = QString::fromLatin1(tool.package);
        known.append(found);
        EXPECT_TRUE(named.contains(package) || brought.contains(package) || essential(package))
            << tool.found << ": " << tool.package
            << " does not come with scripts/bootstrap --tests";
        const QString path = found.startsWith(QLatin1Char('*'))
                                 ? found
                                 : QStandardPaths::findExecutable(found, systemFolders);
        const QString owner = path.isEmpty() ? QString() : ownerOf(path);
        if (owner.isEmpty()) {
            PEMROY_CASE_SKIPPED_UNLESS_CI() << tool.found << " is not installed (" << tool.package
                                            << "; scripts/bootstrap --tests installs it)";
            continue;
        }
        EXPECT_EQ(owner, package) << tool.found;
    }

    // The programs the tests' sources name where they start or look for one; the roles of the
    // test's own desktop helper are not programs.
    const QRegularExpression started(
        QStringLiteral("(\\.run|\\.start|findExecutable|installed|runTool)\\(\\s*(QStringLiteral\\("
                       "|u)\"([A-Za-z0-9_./+-]+)\""));
    QDirIterator files(QStringLiteral(PEMROY_SOURCE_DIR "/tests"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& match : started.globalMatch(text)) {
            // "/bin/sh" is sh.
            const QString program = match.captured(3).section(QLatin1Char('/'), -1);
            const bool role =
                program == QStringLiteral("client") || program == QStringLiteral("window");
            EXPECT_TRUE(role || known.contains(program))
                << program.toStdString() << " (" << file.fileName().toStdString()
                << ") is not in the table of tools the tests run";
        }
    }
}

} // namespace
} // namespace pemroy
