#include "core/system/single_instance_guard.h"

#include "platform/support/app_identity.h"
#include "platform/support/private_files.h"

#include <QStandardPaths>

namespace pemroy {

SingleInstanceGuard::SingleInstanceGuard(const QString& lockFilePath)
    : lockFilePath_(lockFilePath), lock_(lockFilePath) {
    // Only a dead owner frees the lock: an instance may run for weeks without touching it.
    lock_.setStaleLockTime(0);
}

bool SingleInstanceGuard::tryAcquire() {
    if (!lock_.tryLock(0)) {
        return false;
    }
    // The lock is made with the umask's rights; it is this instance's file, the user's alone.
    PrivateFiles::removeRightsOfOthers(lockFilePath_);
    return true;
}

void SingleInstanceGuard::release() {
    lock_.unlock();
}

QString SingleInstanceGuard::defaultLockFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           kApplicationIdentifier + QStringLiteral(".lock");
}

} // namespace pemroy
