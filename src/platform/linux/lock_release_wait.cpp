/*
 * Blocks the caller in a local event loop that either of two watches can end, one on a file and
 * one on a process.
 */
#include "platform/linux/lock_release_wait.h"

#include "platform/linux/process_end_watch.h"

#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>

namespace pemroy {

void LockReleaseWait::until(const QString& lockPath, qint64 holderProcessId) {
    QEventLoop loop;
    const QFileSystemWatcher lock({lockPath});
    QObject::connect(&lock, &QFileSystemWatcher::fileChanged, &loop, [&loop, &lockPath] {
        // A change that leaves the file in place, such as a write, does not end the wait.
        if (!QFile::exists(lockPath)) {
            loop.quit();
        }
    });
    const ProcessEndWatch holder(holderProcessId);
    QObject::connect(&holder, &ProcessEndWatch::ended, &loop, &QEventLoop::quit);
    // Looked at once the watches are set: either may have come before.
    if (!QFile::exists(lockPath) || holder.hasEnded()) {
        return;
    }
    loop.exec();
}

} // namespace pemroy
