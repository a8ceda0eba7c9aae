#pragma once

#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace pemroy::bench {

// The floor for the history's queries: the CPU time (user + system) the sqlite3 shell reports
// for each statement of `statements`, in seconds, in order. The shell runs with the program's
// own connection setting that affects reads, so that like is compared with like.
inline QList<double> sqliteShellTimes(const QString& databasePath, const QString& statements) {
    const QString script =
        QStringLiteral(".output /dev/null\nPRAGMA temp_store = MEMORY;\n.timer on\n") + statements;
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), databasePath});
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(120'000);
    static const QRegularExpression kRunTime(
        QStringLiteral("Run Time: real [0-9.]+ user ([0-9.]+) sys ([0-9.]+)"));
    QList<double> times;
    QRegularExpressionMatchIterator it =
        kRunTime.globalMatch(QString::fromUtf8(shell.readAllStandardOutput()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        times.append(match.captured(1).toDouble() + match.captured(2).toDouble());
    }
    return times;
}

} // namespace pemroy::bench
