// A save that returned is on disk: a process killed at any moment leaves a sound file that
// holds every dictation it reported saved.
#include "core/storage/raw_sqlite.h"
#include "support/scaled_time.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

constexpr int kRowsBeforeKill = 150;
constexpr int kStartLimit_ms = 10000;

TEST(DatabaseDurabilityTest, AKilledWriterLeavesASoundFileWithEveryReportedRow) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("database.sqlite"));
    QProcess writer;
    writer.start(QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("pemroy_test_history_writer")),
                 {path});
    ASSERT_TRUE(writer.waitForStarted(test::scaled(kStartLimit_ms)));

    QStringList reported;
    QByteArray pending;
    const auto collect = [&] {
        pending += writer.readAllStandardOutput();
        qsizetype newline = 0;
        while ((newline = pending.indexOf('\n')) >= 0) {
            reported.append(QString::fromUtf8(pending.left(newline)));
            pending.remove(0, newline + 1);
        }
    };
    QElapsedTimer waited;
    waited.start();
    while (reported.size() < kRowsBeforeKill && waited.elapsed() < test::scaled(60000) &&
           writer.state() == QProcess::Running) {
        writer.waitForReadyRead(test::scaled(1000));
        collect();
    }
    ASSERT_GE(reported.size(), kRowsBeforeKill) << writer.readAllStandardError().toStdString();
    writer.kill(); // SIGKILL: no chance to finish a transaction or close the file
    ASSERT_TRUE(writer.waitForFinished(test::scaled(kStartLimit_ms)));
    collect(); // ids reported just before the kill
    EXPECT_EQ(writer.exitStatus(), QProcess::CrashExit);

    test::RawSqlite file(path);
    EXPECT_EQ(file.value(QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
    const QStringList stored = file.column(QStringLiteral("SELECT id FROM sessions;"));
    const QSet<QString> storedIds(stored.begin(), stored.end());
    for (const QString& id : reported) {
        EXPECT_TRUE(storedIds.contains(id)) << id.toStdString();
    }
    EXPECT_GE(stored.size(), reported.size());
}

} // namespace
} // namespace pemroy
