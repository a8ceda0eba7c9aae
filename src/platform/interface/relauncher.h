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
    // Once the event loop has ended, and only after a successor was started: waits until the
    // successor has taken over, which it says by removing the file at `handoverPath`, or has
    // ended, or this process is asked to end; meanwhile this process serves the clipboard it
    // holds, which is gone with it, and passes a termination on. A file the successor did not
    // take over is removed.
    virtual void waitForSuccessor(const QString& handoverPath) = 0;
    // A signal that ends this process (a logout's SIGTERM, `kill`, Ctrl+C) ends the successor
    // too, once, if one was started or is started later: the program ends rather than carrying
    // on in a new process. Any thread, also the one that catches the signal.
    virtual void passOnTermination(int signalNumber) = 0;
};

} // namespace pemroy
