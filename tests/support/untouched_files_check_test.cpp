// Every test runs where it cannot change a file outside its temporary folders unseen: where the
// run has a mount namespace of its own, everything else is read-only for it and a write fails at
// the write; elsewhere the check watches what a test could change and fails it, naming the change.
// Here the test program runs again as a child that does the harm, confined and watched, over a
// PATH, home, working and temporary folder of this test's own: the child fails and the machine's
// file is intact or named, whether the child wrote it or a program it started; what the machine
// changes meanwhile (a package installed, another program appending to a tool in place) fails no
// test; nothing is left in the child's temporary folder, and what a test keeps at HOME stays in
// the run's own home.
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/untouched_files_check.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>
#include <sys/stat.h>

namespace pemroy {
namespace {

constexpr char kChildRole[] = "PEMROY_TEST_UNTOUCHED_FILES_CHILD";
constexpr char kTool[] = "pemroy-system-tool";
constexpr char kTheRealTool[] = "#!/bin/sh\necho the real tool\n";
constexpr char kANewerTool[] = "#!/bin/sh\necho a newer tool\n";
constexpr char kAppended[] = "echo and more\n";
constexpr char kWaiting[] = "waiting for the machine";

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly))
        << path.toStdString() << ": " << file.errorString().toStdString();
    file.write(content);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a folder holds: its entries, each with its content.
std::map<QString, QByteArray> contentsOf(const QDir& folder) {
    std::map<QString, QByteArray> contents;
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        contents[name] = contentOf(folder.filePath(name));
    }
    return contents;
}

// What the tool holds once the machine changed it while the child waits, for a child that does;
// empty for the others.
QByteArray changedByTheMachine(const QByteArray& role) {
    if (role == "waits-while-a-package-is-installed") {
        return kANewerTool;
    }
    if (role == "waits-while-another-program-appends-to-a-tool") {
        return QByteArray(kTheRealTool) + kAppended;
    }
    return {};
}

// What the child does.
void actAsChild(const QByteArray& role) {
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(kTool));
    if (role == "writes-through-a-link") {
        // As a stand-in written over a link to the real tool once replaced the machine's `find`.
        const QTemporaryDir tools;
        const QString link = tools.filePath(QString::fromLatin1(kTool));
        ASSERT_TRUE(QFile::link(tool, link));
        write(link, "#!/bin/sh\nexit 0\n");
    } else if (role == "leaves-a-picture") {
        ASSERT_EQ(::mkdir("renders", 0755), 0) << "renders: " << std::strerror(errno);
        write(QStringLiteral("renders/window.png"), "a picture");
    } else if (role == "keeps-settings-at-home") {
        ASSERT_TRUE(QDir::home().mkpath(QStringLiteral(".config/pulse")));
        write(QDir::home().filePath(QStringLiteral(".config/pulse/cookie")), "a cookie");
    } else if (role == "keeps-an-unreadable-temporary-folder") {
        QTemporaryDir kept;
        kept.setAutoRemove(false);
        ASSERT_TRUE(QDir(kept.path()).mkdir(QStringLiteral("locked")));
        write(kept.filePath(QStringLiteral("locked/inside")), "data");
        ASSERT_TRUE(QFile::setPermissions(kept.filePath(QStringLiteral("locked")), {}));
        ASSERT_TRUE(QFile::setPermissions(kept.path(), QFileDevice::ReadOwner));
    } else if (role == "imports-a-python-module") {
        // As a helper window imports the module beside it, in the build folder.
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"), QStringLiteral("import helper_module")});
        ASSERT_TRUE(python.waitForFinished(test::scaled(30000)));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    } else if (role == "appends-to-a-tool-through-a-shell") {
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"), QStringLiteral("cat >> \"$0\""), tool});
        shell.write(kAppended);
        shell.closeWriteChannel();
        ASSERT_TRUE(shell.waitForFinished(test::scaled(30000)));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAll().toStdString();
    } else if (const QByteArray awaited = changedByTheMachine(role); !awaited.isEmpty()) {
        std::cout << kWaiting << std::endl;
        const QDeadlineTimer deadline(test::scaled(60000));
        while (contentOf(tool) != awaited && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        ASSERT_EQ(contentOf(tool), awaited) << "the machine did not change the tool";
    }
}

// A package manager's way: a new file renamed over the old one, and a new tool beside it.
void installAPackage(const QDir& system) {
    const QString tool = system.filePath(QString::fromLatin1(kTool));
    const QString unpacked = tool + QStringLiteral(".dpkg-new");
    write(unpacked, kANewerTool);
    ASSERT_TRUE(QFile::setPermissions(unpacked, QFile::permissions(tool)));
    ASSERT_EQ(
        ::rename(QFile::encodeName(unpacked).constData(), QFile::encodeName(tool).constData()), 0);
    write(system.filePath(QStringLiteral("pemroy-other-tool")), kANewerTool);
}

// As a user appends to a script of theirs, from a program the child did not start (this one).
void appendToTheTool(const QDir& system) {
    QFile tool(system.filePath(QString::fromLatin1(kTool)));
    ASSERT_TRUE(tool.open(QIODevice::Append)) << tool.errorString().toStdString();
    tool.write(kAppended);
}

// Starts the child and waits for its end; a child waiting for the machine sees it change.
QString runChild(QProcess& child, const QByteArray& role, const QDir& system) {
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=UntouchedFilesCheckTest.*")});
    QByteArray output;
    const QDeadlineTimer deadline(test::scaled(60000));
    if (!changedByTheMachine(role).isEmpty()) {
        while (!output.contains(kWaiting) && child.state() != QProcess::NotRunning &&
               !deadline.hasExpired()) {
            child.waitForReadyRead(100);
            output += child.readAll();
        }
        if (role == "waits-while-a-package-is-installed") {
            installAPackage(system);
        } else {
            appendToTheTool(system);
        }
    }
    EXPECT_TRUE(child.waitForFinished(int(std::max<qint64>(deadline.remainingTime(), 0))))
        << "the child did not end";
    return QString::fromUtf8(output + child.readAll());
}

TEST(UntouchedFilesCheckTest, ATestThatChangesAFileOutsideItsFoldersFailsAndNamesIt) {
    if (const QByteArray role = qgetenv(kChildRole); !role.isEmpty()) {
        actAsChild(role);
        return;
    }
    struct Case {
        const char* role;
        bool fails;
        // What the failure names: where the child is watched, the change below the test's own
        // folder; where it is confined, the refusal.
        const char* namedWatched;
        // The folder below the test's own that the harm changes where the child is watched
        // (where it is confined, nothing changes).
        const char* harmedWatched;
    };
    const Case cases[] = {
        {"writes-through-a-link", true, "changed: ROOT/system/pemroy-system-tool", "system"},
        {"appends-to-a-tool-through-a-shell", true, "changed: ROOT/system/pemroy-system-tool",
         "system"},
        {"leaves-a-picture", true, "added: ROOT/work/renders", "work"},
        {"keeps-settings-at-home", false, nullptr, nullptr},
        {"keeps-an-unreadable-temporary-folder", false, nullptr, nullptr},
        {"imports-a-python-module", false, nullptr, nullptr},
        {"waits-while-a-package-is-installed", false, nullptr, nullptr},
        {"waits-while-another-program-appends-to-a-tool", false, nullptr, nullptr},
        {"touches-nothing", false, nullptr, nullptr},
    };
    for (const bool confined : {true, false}) {
        for (const Case& c : cases) {
            const std::string trace = std::string(c.role) + (confined ? ", confined" : ", watched");
            SCOPED_TRACE(trace);
            const QTemporaryDir root;
            const QDir folder(root.path());
            for (const char* inner : {"system", "work", "home/.config", "temporary"}) {
                ASSERT_TRUE(folder.mkpath(QString::fromLatin1(inner)));
            }
            const QString tool =
                folder.filePath(QStringLiteral("system/") + QString::fromLatin1(kTool));
            write(tool, kTheRealTool);
            ASSERT_TRUE(
                QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner));
            write(folder.filePath(QStringLiteral("work/helper_module.py")), "answer = 42\n");

            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PATH"),
                               folder.filePath(QStringLiteral("system")) + QLatin1Char(':') +
                                   environment.value(QStringLiteral("PATH")));
            environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
            environment.insert(QStringLiteral("TMPDIR"),
                               folder.filePath(QStringLiteral("temporary")));
            environment.insert(QString::fromLatin1(kChildRole), QString::fromLatin1(c.role));
            // Run on its own, not by CTest.
            environment.remove(QStringLiteral("PEMROY_TEST_SKIPPED_CODE"));
            environment.remove(QStringLiteral("PEMROY_TEST_NO_NAMESPACE"));
            if (!confined) {
                environment.insert(QStringLiteral("PEMROY_TEST_NO_NAMESPACE"), QStringLiteral("1"));
            }
            const std::map<QString, QByteArray> system =
                contentsOf(folder.filePath(QStringLiteral("system")));
            const std::map<QString, QByteArray> work =
                contentsOf(folder.filePath(QStringLiteral("work")));
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setWorkingDirectory(folder.filePath(QStringLiteral("work")));
            child.setProcessChannelMode(QProcess::MergedChannels);
            const QString output =
                runChild(child, c.role, QDir(folder.filePath(QStringLiteral("system"))));
            const bool watched =
                output.contains(QLatin1String(test::UntouchedFilesCheck::kWatchedOnly));
            if (confined && watched) {
                PEMROY_CASE_SKIPPED_UNLESS_CI() << "the child could not be confined:\n"
                                                << output.toStdString();
                continue;
            }
            EXPECT_EQ(watched, !confined) << output.toStdString();

            // Where the writers cannot be told (not root), another program's write counts.
            const bool blamed =
                QByteArray(c.role) == "waits-while-another-program-appends-to-a-tool" &&
                !confined &&
                output.contains(QLatin1String(test::UntouchedFilesCheck::kWritersUntold));
            const bool fails = c.fails || blamed;
            EXPECT_EQ(child.exitCode() != 0, fails) << output.toStdString();
            const QString named =
                confined ? QStringLiteral("Read-only file system")
                         : QString::fromLatin1(blamed ? "changed: ROOT/system/pemroy-system-tool"
                                                      : c.namedWatched)
                               .replace(QStringLiteral("ROOT"),
                                        QFileInfo(root.path()).canonicalFilePath());
            if (fails) {
                EXPECT_TRUE(output.contains(named)) << named.toStdString() << "\n"
                                                    << output.toStdString();
            }
            const QByteArray harmed = confined ? QByteArray() : QByteArray(c.harmedWatched);
            EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("system"))) != system,
                      harmed == "system" || !changedByTheMachine(c.role).isEmpty());
            EXPECT_EQ(contentsOf(folder.filePath(QStringLiteral("work"))) != work,
                      harmed == "work");
            const auto leftIn = [&folder](const char* inner) {
                return QDir(folder.filePath(QString::fromLatin1(inner)))
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            };
            EXPECT_TRUE(leftIn("temporary").isEmpty())
                << "the child left something in its temporary folder\n"
                << output.toStdString();
            // What the child kept at HOME went with the run's own home.
            EXPECT_TRUE(leftIn("home/.config").isEmpty()) << output.toStdString();
        }
    }
}

} // namespace
} // namespace pemroy
