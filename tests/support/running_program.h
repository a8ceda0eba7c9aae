#pragma once

#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <optional>

#include <signal.h>

namespace pemroy::test {

// The program itself, started in the environment given (a private desktop's), with its log
// (it logs to stderr, one time-stamped line per message) read as it runs. Ended with the
// object.
class RunningProgram {
public:
    // Where the build puts the program, seen from the tests' or the benchmarks' folder.
    static QString path() {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../src/pemroy"));
    }

    // The module with the program itself, which the executable loads from its own folder.
    static QString modulePath() {
        return QDir(QCoreApplication::applicationDirPath())
            .filePath(QStringLiteral("../src/pemroy-program.so"));
    }

    explicit RunningProgram(const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(path(), {});
    }
    ~RunningProgram() { stopProcess(process_, 5000); }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads until `pattern` has been logged; its first capture, or the whole match. timeoutMs
    // is what a quiet machine needs, scaled by the load.
    std::optional<QString> waitFor(const QRegularExpression& pattern, int timeoutMs) {
        return readUntil(pattern, QDeadlineTimer(scaled(timeoutMs)));
    }
    bool waitFor(const QString& fragment, int timeoutMs) {
        return waitFor(QRegularExpression(QRegularExpression::escape(fragment)), timeoutMs)
            .has_value();
    }
    // Keeps reading for a while, as time passes for whoever holds a key: a set time, not scaled.
    void readFor(int milliseconds) {
        readUntil(QRegularExpression(QStringLiteral("(?!)")), QDeadlineTimer(milliseconds));
    }

    // Everything logged so far.
    const QString& log() const { return log_; }
    // The time stamp of the first line holding the fragment.
    std::optional<QDateTime> stamp(const QString& fragment) const {
        for (const QString& line : log_.split(QLatin1Char('\n'))) {
            if (line.contains(fragment)) {
                return QDateTime::fromString(line.section(QLatin1Char(' '), 0, 0),
                                             Qt::ISODateWithMs);
            }
        }
        return std::nullopt;
    }
    qint64 processId() const { return process_.processId(); }

    void signal(int signalNumber) { ::kill(pid_t(process_.processId()), signalNumber); }
    // Reads the log until the program has ended; whether it did within the time (scaled).
    bool waitForEnd(int timeoutMs) {
        readUntil(QRegularExpression(QStringLiteral("(?!)")), QDeadlineTimer(scaled(timeoutMs)));
        log_ += QString::fromUtf8(process_.readAll());
        return process_.state() == QProcess::NotRunning;
    }
    // Whether it ended by itself with status 0 (a signal's default action ends it otherwise).
    bool endedWell() const {
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    std::optional<QString> readUntil(const QRegularExpression& pattern,
                                     const QDeadlineTimer& deadline) {
        while (true) {
            log_ += QString::fromUtf8(process_.readAll());
            const QRegularExpressionMatch match = pattern.match(log_);
            if (match.hasMatch()) {
                return match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
            }
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }

    QProcess process_;
    QString log_;
};

} // namespace pemroy::test
