#pragma once

#include "platform/interface/relauncher.h"

#include <QString>

#include <atomic>

namespace pemroy {

// Starts the program again as a process of its own (in a session of its own, so that it
// outlives this one) and quits the Qt application; after the event loop, waits until the new
// process has taken over, serving the clipboard meanwhile. A termination this process catches,
// before or after the successor's start, is sent on to the successor once.
class LinuxRelauncher : public Relauncher {
public:
    // programPath: what is started in this one's place; empty for this program.
    explicit LinuxRelauncher(QString programPath = {}) : programPath_(std::move(programPath)) {}
    ~LinuxRelauncher() override;
    LinuxRelauncher(const LinuxRelauncher&) = delete;
    LinuxRelauncher& operator=(const LinuxRelauncher&) = delete;

    QString programPath() const override;
    qint64 processId() const override;
    void startSuccessor(const QStringList& arguments) override;
    void requestQuit() override;
    void waitForSuccessor(const QString& handoverPath) override;
    void passOnTermination(int signalNumber) override;

private:
    // Sends the termination to the successor, the first time only.
    void endSuccessor(int signalNumber);

    const QString programPath_;
    // Set once on the main thread, read by the thread that catches the signals.
    std::atomic<qint64> successor_{0};
    // The successor's pidfd: a signal sent through it never reaches another process that took
    // its number after it ended. -1 while there is none.
    std::atomic<int> successorHandle_{-1};
    // The first termination caught; 0 for none.
    std::atomic<int> termination_{0};
    // Sent to the successor already.
    std::atomic<bool> terminationPassedOn_{false};
};

} // namespace pemroy
