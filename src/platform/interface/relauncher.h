#pragma once

#include <QString>
#include <QStringList>

namespace pemroy {

// Replacing the running program by a fresh instance: the new one is started beside this one,
// with arguments that tell it to take over, and the application is asked to quit; the new one
// waits until this process has let go of what only one instance may hold, and takes over what
// it handed over.
class Relauncher {
public:
    virtual ~Relauncher() = default;

    // The running program's executable and process identifier.
    virtual QString programPath() const = 0;
    virtual qint64 processId() const = 0;
    // Starts the program with these arguments, detached so that it outlives this process.
    // Throws PlatformError when it cannot be started.
    virtual void startSuccessor(const QStringList& arguments) = 0;
    // Asks the application to quit through its normal termination path.
    virtual void requestQuit() = 0;
    // Once the event loop has ended, and only after a successor was started: while this process
    // still holds the clipboard, which is gone with it, waits (serving it) until the successor
    // has taken over, which it says by removing the file at `handoverPath`, or has ended. No
    // wait when nothing would be lost.
    virtual void waitForSuccessor(const QString& handoverPath) = 0;
};

} // namespace pemroy
