/*
 * Checks that a lock file lets one instance in at a time, and that a lock left by a dead process
 * does not block the next start. Guards on the same path stand in for separate instances, and
 * destroying a guard releases its lock.
 */
#include "core/system/single_instance_guard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(SingleInstanceGuardTest, SecondInstanceIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    // Held by pointer so that reset() below can end the first instance at a chosen moment.
    auto first = std::make_unique<SingleInstanceGuard>(path);
    ASSERT_TRUE(first->tryAcquire());
    EXPECT_FALSE(SingleInstanceGuard(path).tryAcquire());

    // An instance that has run for a long time still holds the lock.
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // With a file time three days back, a guard that judged a lock by its age would wrongly take
    // it over.
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3),
                                 QFileDevice::FileModificationTime));
    lock.close();
    EXPECT_FALSE(SingleInstanceGuard(path).tryAcquire());

    first.reset();
    EXPECT_TRUE(SingleInstanceGuard(path).tryAcquire());
}

TEST(SingleInstanceGuardTest, LockOfADeadInstanceIsTakenOver) {
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(ended.waitForStarted());
    // Read while the process runs, as QProcess gives 0 once it has ended.
    const qint64 deadPid = ended.processId();
    ended.kill();
    // Also reaps the child; until then its process id would still exist.
    ended.waitForFinished();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("instance.lock"));
    QFile lock(path);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // The holder's process id, program name and host name, one to a line. The host is this
    // machine's, so the process id can be checked here.
    lock.write(QByteArray::number(deadPid) + "\npemroy\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();

    EXPECT_TRUE(SingleInstanceGuard(path).tryAcquire());
}

} // namespace
} // namespace pemroy
