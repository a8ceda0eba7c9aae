#include "platform/linux/linux_relauncher.h"

#include "platform/support/platform_error.h"
#include "platform/support/program_end.h"

#include <QCoreApplication>
#include <QProcess>

namespace pemroy {

QString LinuxRelauncher::programPath() const {
    return QCoreApplication::applicationFilePath();
}

qint64 LinuxRelauncher::processId() const {
    return QCoreApplication::applicationPid();
}

void LinuxRelauncher::launchDetachedScript(const QString& script) {
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({QStringLiteral("-c"), script});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        throw PlatformError(process.errorString());
    }
}

void LinuxRelauncher::requestQuit() {
    ProgramEnd::request();
}

} // namespace pemroy
