#pragma once

#include <QString>

namespace pemroy {

// The program started again waits here for the instance it replaces to let go of the
// single-instance lock (which it does once it has quit, hotkeys released and history closed),
// or to end. It sleeps meanwhile: the lock file's removal and the process's end are told by
// the kernel, never looked for again and again.
class LockReleaseWait {
public:
    LockReleaseWait() = delete;

    // Returns once the file at `lockPath` is gone or the process `holderProcessId` has ended,
    // at once when either holds already. Runs the event loop meanwhile (main thread).
    static void until(const QString& lockPath, qint64 holderProcessId);
};

} // namespace pemroy
