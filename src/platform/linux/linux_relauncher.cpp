#include "platform/linux/linux_relauncher.h"

#include "platform/linux/process_end_watch.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"
#include "platform/support/program_end.h"

#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QProcess>

namespace pemroy {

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
    successor_ = started;
}

void LinuxRelauncher::requestQuit() {
    ProgramEnd::request();
}

void LinuxRelauncher::waitForSuccessor(const QString& handoverPath) {
    QClipboard* const clipboard = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                      ? QGuiApplication::clipboard()
                                      : nullptr;
    if (!successor_ || clipboard == nullptr) {
        return;
    }
    const auto takenOver = [clipboard, &handoverPath] {
        return !clipboard->ownsClipboard() || !QFile::exists(handoverPath);
    };
    QEventLoop loop;
    const QFileSystemWatcher handover({handoverPath});
    QObject::connect(&handover, &QFileSystemWatcher::fileChanged, &loop, [&] {
        if (takenOver()) {
            loop.quit();
        }
    });
    QObject::connect(clipboard, &QClipboard::changed, &loop, [&] {
        if (takenOver()) {
            loop.quit();
        }
    });
    const ProcessEndWatch successorEnd(*successor_);
    QObject::connect(&successorEnd, &ProcessEndWatch::ended, &loop, &QEventLoop::quit);
    // Looked at once the watches are set: either may have come before.
    if (takenOver() || successorEnd.hasEnded()) {
        return;
    }
    Logger(QStringLiteral("AppRelauncher"))
        .notice(QStringLiteral("Holding the clipboard until the new process takes it over"));
    loop.exec();
}

} // namespace pemroy
