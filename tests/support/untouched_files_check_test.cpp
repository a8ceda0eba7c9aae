// Every test runs under a check that it changed nothing outside its temporary folders. Here the
// test program runs again as a child that does the harm, over a PATH, home, working and
// temporary folder of this test's own: the child fails and names what it changed, and leaves
// nothing in its temporary folder. What a test keeps at HOME stays in the run's own home.
#include "support/scaled_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

constexpr char kChildRole[] = "PEMROY_TEST_UNTOUCHED_FILES_CHILD";
constexpr char kTool[] = "pemroy-system-tool";

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// What the child does.
void actAsChild(const QByteArray& role) {
    if (role == "writes-through-a-link") {
        // As a stand-in written over a link to the real tool once replaced the machine's `find`.
        const QTemporaryDir tools;
        const QString link = tools.filePath(QString::fromLatin1(kTool));
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QString::fromLatin1(kTool)), link));
        write(link, "#!/bin/sh\nexit 0\n");
    } else if (role == "leaves-a-picture") {
        ASSERT_TRUE(QDir::current().mkpath(QStringLiteral("renders")));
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
    }
}

TEST(UntouchedFilesCheckTest, ATestThatChangesAFileOutsideItsFoldersFailsAndNamesIt) {
    if (const QByteArray role = qgetenv(kChildRole); !role.isEmpty()) {
        actAsChild(role);
        return;
    }
    struct Case {
        const char* role;
        bool fails;
        // What the failure names, below the test's own folder.
        const char* named;
    };
    const Case cases[] = {
        {"writes-through-a-link", true, "changed: ROOT/system/pemroy-system-tool"},
        {"leaves-a-picture", true, "added: ROOT/work/renders"},
        {"keeps-settings-at-home", false, nullptr},
        {"keeps-an-unreadable-temporary-folder", false, nullptr},
        {"touches-nothing", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        const QTemporaryDir root;
        const QDir folder(root.path());
        for (const char* inner : {"system", "work", "home/.config", "temporary"}) {
            ASSERT_TRUE(folder.mkpath(QString::fromLatin1(inner)));
        }
        const QString tool =
            folder.filePath(QStringLiteral("system/") + QString::fromLatin1(kTool));
        write(tool, "#!/bin/sh\necho the real tool\n");
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::permissions(tool) | QFileDevice::ExeOwner));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), folder.filePath(QStringLiteral("system")) +
                                                       QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("TMPDIR"), folder.filePath(QStringLiteral("temporary")));
        environment.insert(QString::fromLatin1(kChildRole), QString::fromLatin1(c.role));
        // Run on its own, not by CTest.
        environment.remove(QStringLiteral("PEMROY_TEST_SKIPPED_CODE"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(folder.filePath(QStringLiteral("work")));
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=UntouchedFilesCheckTest.*")});
        ASSERT_TRUE(child.waitForFinished(test::scaled(60000))) << "the child did not end";
        const QString output = QString::fromUtf8(child.readAll());

        EXPECT_EQ(child.exitCode() != 0, c.fails) << output.toStdString();
        if (c.named != nullptr) {
            const QString named = QString::fromLatin1(c.named).replace(
                QStringLiteral("ROOT"), QFileInfo(root.path()).canonicalFilePath());
            EXPECT_TRUE(output.contains(named)) << named.toStdString() << "\n"
                                                << output.toStdString();
        }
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

} // namespace
} // namespace pemroy
