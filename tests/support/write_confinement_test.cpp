// A user's run is confined inside a user namespace of its own (root's needs none), where the
// process holds every capability over its user's files: it gives them up, so that it keeps a
// user's rights to its files. Here the test program runs again as a child of a user's (nobody,
// where the tests run as root) that reads a file it made unreadable. The program is started from
// a descriptor root opened, so that it runs wherever the build lies (a clone in root's home,
// which nobody may enter).
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/untouched_files_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace pemroy {
namespace {

constexpr char kConfinedChild[] = "PEMROY_TEST_WRITE_CONFINEMENT_CHILD";
constexpr uid_t kNobodyUser = 65534;

TEST(WriteConfinementTest, AUsersConfinedRunKeepsTheUsersRightsToItsFiles) {
    if (!qEnvironmentVariableIsEmpty(kConfinedChild)) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write("secret");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(file.fileName(), {}));
        QFile again(file.fileName());
        EXPECT_FALSE(again.open(QIODevice::ReadOnly)) << "a file made unreadable was read";
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kConfinedChild), QStringLiteral("1"));
    // Run on its own, not by CTest, and confined.
    environment.remove(QStringLiteral("PEMROY_TEST_SKIPPED_CODE"));
    environment.remove(QStringLiteral("PEMROY_TEST_NO_NAMESPACE"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(QStringLiteral("/"));
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments{QStringLiteral("--gtest_filter=WriteConfinementTest.*")};
    // Made before the child starts: between its fork and its start it may only make calls.
    std::vector<QByteArray> argumentWords{QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        argumentWords.push_back(argument.toLocal8Bit());
    }
    std::vector<QByteArray> environmentWords;
    for (const QString& variable : environment.toStringList()) {
        environmentWords.push_back(variable.toLocal8Bit());
    }
    const auto pointersTo = [](std::vector<QByteArray>& words) {
        std::vector<char*> pointers;
        for (QByteArray& word : words) {
            pointers.push_back(word.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    };
    const std::vector<char*> argumentPointers = pointersTo(argumentWords);
    const std::vector<char*> environmentPointers = pointersTo(environmentWords);
    const int executable = ::open(QFile::encodeName(program).constData(), O_PATH | O_CLOEXEC);
    ASSERT_GE(executable, 0) << program.toStdString();
    const auto closeExecutable = qScopeGuard([executable] { ::close(executable); });
    if (::geteuid() == 0) {
        child.setChildProcessModifier([executable, &argumentPointers, &environmentPointers] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodyUser) != 0 ||
                ::setuid(kNobodyUser) != 0) {
                ::_exit(126);
            }
            ::syscall(SYS_execveat, executable, "", argumentPointers.data(),
                      environmentPointers.data(), AT_EMPTY_PATH);
            ::_exit(127);
        });
    }
    child.start(program, arguments);
    ASSERT_TRUE(child.waitForFinished(test::scaled(60000))) << "the child did not end";
    const QString output = QString::fromUtf8(child.readAll());
    if (output.contains(QLatin1String(test::UntouchedFilesCheck::kWatchedOnly))) {
        PEMROY_SKIP_UNLESS_CI() << "a user's run cannot be confined here:\n"
                                << output.toStdString();
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
}

} // namespace
} // namespace pemroy
