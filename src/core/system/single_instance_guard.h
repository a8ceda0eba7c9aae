#pragma once

#include <QLockFile>
#include <QString>

namespace pemroy {

// Keeps a second instance of the program from running for the same user: two instances
// would grab the same hotkeys and write the same history. Holds a lock file (the user's alone)
// for the life of the guard; a lock left by an instance that died no longer counts.
class SingleInstanceGuard {
public:
    explicit SingleInstanceGuard(const QString& lockFilePath = defaultLockFilePath());

    // False when another running instance holds the lock.
    bool tryAcquire();
    // Lets go of a lock this guard holds: the program has quit, and an instance started in its
    // place may run.
    void release();

    // In the user's runtime folder ($XDG_RUNTIME_DIR).
    static QString defaultLockFilePath();

private:
    QString lockFilePath_;
    QLockFile lock_;
};

} // namespace pemroy
