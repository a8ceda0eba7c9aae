#include "platform/linux/linux_relauncher.h"

#include "platform/linux/process_end_watch.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"
#include "platform/support/program_end.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>

#include <signal.h>
#include <string.h>
// Debian 12's header declares the pidfd functions without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace pemroy {

LinuxRelauncher::~LinuxRelauncher() {
    if (const int handle = successorHandle_.exchange(-1); handle >= 0) {
        close(handle);
    }
}

QString LinuxRelauncher::programPath() const {
    return programPath_.isEmpty() ? QCoreApplication::applicationFilePath() : programPath_;
}

qint64 LinuxRelauncher::processId() const {
    return QCoreApplication::applicationPid();
}

void LinuxRelauncher::startSuccessor(const QStringList& arguments) {
    QProcess process;
    process.setProgram(programPath());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    qint64 started = 0;
    if (!process.startDetached(&started)) {
        throw PlatformError(process.errorString());
    }
    successorHandle_.store(pidfd_open(pid_t(started), 0));
    successor_.store(started);
    // A termination caught while the successor was being started has found none to end.
    if (const int signalNumber = termination_.load(); signalNumber != 0) {
        endSuccessor(signalNumber);
    }
}

void LinuxRelauncher::requestQuit() {
    ProgramEnd::request();
}

void LinuxRelauncher::passOnTermination(int signalNumber) {
    int none = 0;
    termination_.compare_exchange_strong(none, signalNumber);
    if (successor_.load() != 0) {
        endSuccessor(termination_.load());
    }
}

void LinuxRelauncher::endSuccessor(int signalNumber) {
    // Both the thread that catches the signal and the main thread that starts the successor
    // may come here for the same termination: a second signal would end the successor by the
    // signal's default, its lock left behind.
    if (terminationPassedOn_.exchange(true)) {
        return;
    }
    Logger(QStringLiteral("AppRelauncher"))
        .notice(QStringLiteral("SIG%{public}s ends the restart: passed on to the new process "
                               "pid=%{public}ld"),
                QString::fromLocal8Bit(sigabbrev_np(signalNumber)), long(successor_.load()));
    const int handle = successorHandle_.load();
    if (handle >= 0) {
        pidfd_send_signal(handle, signalNumber, nullptr, 0);
    } else {
        kill(pid_t(successor_.load()), signalNumber);
    }
}

void LinuxRelauncher::waitForSuccessor(const QString& handoverPath) {
    const qint64 successor = successor_.load();
    if (successor == 0) {
        return;
    }
    const auto takenOver = [&handoverPath] { return !QFile::exists(handoverPath); };
    QEventLoop loop;
    const QFileSystemWatcher handover({handoverPath});
    QObject::connect(&handover, &QFileSystemWatcher::fileChanged, &loop, [&] {
        if (takenOver()) {
            loop.quit();
        }
    });
    const ProcessEndWatch successorEnd(successor);
    QObject::connect(&successorEnd, &ProcessEndWatch::ended, &loop, &QEventLoop::quit);
    // Looked at once the watches are set: either may have come before. The loop also ends when
    // this process is asked to end, which the successor is told of.
    if (!takenOver() && !successorEnd.hasEnded() && termination_.load() == 0) {
        Logger(QStringLiteral("AppRelauncher"))
            .notice(QStringLiteral("Waiting for the new process to take over"));
        loop.exec();
    }
    // What the successor did not take over, nobody will.
    if (!takenOver()) {
        QFile::remove(handoverPath);
    }
}

} // namespace pemroy
