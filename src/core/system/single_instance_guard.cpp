#include "core/system/single_instance_guard.h"

#include "platform/support/app_identity.h"

#include <QStandardPaths>

namespace pemroy {

SingleInstanceGuard::SingleInstanceGuard(const QString& lockFilePath) : lock_(lockFilePath) {
    // Only a dead owner frees the lock: an instance may run for weeks without touching it.
    lock_.setStaleLockTime(0);
}

bool SingleInstanceGuard::tryAcquire() {
    return lock_.tryLock(0);
}

QString SingleInstanceGuard::defaultLockFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           kApplicationIdentifier + QStringLiteral(".lock");
}

} // namespace pemroy
