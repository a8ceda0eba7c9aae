/*
 * Falls back to this process's own path and identifier until a test sets others, and throws a
 * scripted launch error before recording, so a failed start leaves no entry.
 */
#include "platform/sim/sim_relauncher.h"

#include "platform/support/platform_error.h"

#include <QCoreApplication>

namespace pemroy {

QString SimRelauncher::programPath() const {
    return programPath_.value_or(QCoreApplication::applicationFilePath());
}

qint64 SimRelauncher::processId() const {
    return processId_.value_or(QCoreApplication::applicationPid());
}

void SimRelauncher::startSuccessor(const QStringList& arguments) {
    if (launchError_) {
        throw PlatformError(*launchError_);
    }
    startedSuccessors_.append(arguments);
}

} // namespace pemroy
