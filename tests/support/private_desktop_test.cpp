// The private desktop the tests of the real backends run on leaves nothing of its session behind:
// the buses it starts keep their sockets in its own folder, not in the machine's /tmp, and end
// with it.
#include "support/private_desktop.h"

#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Processes (not yet ended) whose environment names the folder as their runtime folder.
QList<qint64> processesOf(const QString& runtimeFolder) {
    const QByteArray marker = "XDG_RUNTIME_DIR=" + QFile::encodeName(runtimeFolder);
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const qint64 pid = entry.toLongLong(&isProcess);
        if (!isProcess) {
            continue;
        }
        // "pid (name) state ...": one that has ended but is not yet reaped counts as ended.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray line = stat.readAll();
        const QByteArray state = line.mid(line.lastIndexOf(')') + 1).trimmed().left(1);
        if (state.isEmpty() || state == "Z") {
            continue;
        }
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) &&
            environment.readAll().split('\0').contains(marker)) {
            found.append(pid);
        }
    }
    return found;
}

TEST(PrivateDesktopTest, ItsBusesKeepTheirSocketsInItsFolderAndEndWithIt) {
    QString runtimeFolder;
    {
        const test::PrivateDesktop desktop;
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << desktop.reason().toStdString();
        }
        runtimeFolder = desktop.runtimeFolder();
        // The accessibility bus starts on demand, when a program asks the session bus for it.
        QProcess ask;
        ask.setProcessEnvironment(desktop.environment());
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                   QStringLiteral("org.a11y.Bus.GetAddress")});
        ASSERT_TRUE(ask.waitForFinished(test::scaled(20000)));
        const QString reply = QString::fromUtf8(ask.readAllStandardOutput());
        const QString accessibilityBus =
            QRegularExpression(QStringLiteral("string \"([^\"]*)\"")).match(reply).captured(1);
        ASSERT_FALSE(accessibilityBus.isEmpty())
            << reply.toStdString() << ask.readAllStandardError().toStdString();

        for (const QString& address : {desktop.busAddress(), accessibilityBus}) {
            EXPECT_TRUE(address.startsWith(QStringLiteral("unix:path=") + runtimeFolder + '/'))
                << address.toStdString();
        }
        EXPECT_GE(processesOf(runtimeFolder).size(), 2) << "the two buses run";
    }
    // The accessibility bus goes after the session bus that started it.
    const QDeadlineTimer deadline(test::scaled(10000));
    while (!processesOf(runtimeFolder).isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    EXPECT_EQ(processesOf(runtimeFolder), QList<qint64>());
    EXPECT_FALSE(QFile::exists(runtimeFolder));
}

} // namespace
} // namespace pemroy
