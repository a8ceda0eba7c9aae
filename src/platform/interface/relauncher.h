#pragma once

#include <QString>

namespace pemroy {

// Replacing the running program by a fresh instance: a detached shell script waits for this
// process to end and starts the program again, then the application is asked to quit.
class Relauncher {
public:
    virtual ~Relauncher() = default;

    // The running program's executable and process identifier, for the waiting script.
    virtual QString programPath() const = 0;
    virtual qint64 processId() const = 0;
    // Runs the script with /bin/sh, detached so that it outlives this process. Throws
    // PlatformError when the shell cannot be started.
    virtual void launchDetachedScript(const QString& script) = 0;
    // Asks the application to quit through its normal termination path.
    virtual void requestQuit() = 0;
};

} // namespace pemroy
