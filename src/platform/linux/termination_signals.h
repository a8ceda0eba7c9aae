#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pemroy {

// Turns SIGTERM, SIGHUP and SIGINT (the session ending, `kill`, a service manager, Ctrl+C in the
// terminal that runs the program) into a request the event loop delivers, so that the program
// ends the way its Quit does, with its hotkeys released, its history closed and its files
// removed, rather than at once by the signal's default. A second such signal while that request
// is pending or being handled ends the process at once, should quitting hang.
//
// While the start-up holds the main thread (from the constructor until startUpEnded()), the
// event loop could deliver nothing before the objects were made and launched, only to undo
// them: a signal then ends the process at once, with a line in the log, and what the start-up
// was doing dies with it, as it would with a kill, which the program's files are kept to
// survive (each is replaced whole by a rename, the history is a journaled database). Only a
// file that marks the process as running (the single-instance lock) is removed first.
//
// Made first thing in the program, before anything that takes a while (connecting to the
// display, loading the platform's plugins); the signals are held back until then
// (HeldTerminationSignals), and one that came meanwhile arrives as the object is made. One object
// at a time in the process, made on the main thread; a thread of its own waits for the signals.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Catches the signals from now on, and lets them through; logs why when it cannot (they then
    // end the process).
    explicit TerminationSignals(QObject* parent = nullptr);
    // The signals' default handling again.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Runs `make`, which makes the file at `path` and says whether it did. When it did, a
    // signal that ends the process during the start-up removes the file first: a file that
    // says the process runs must not outlive it. Such a signal waits for `make` to return.
    bool makeFileAnEarlyEndRemoves(const QString& path, const std::function<bool()>& make);

    // The main thread is back in the event loop: signals are delivered to it from now on.
    void startUpEnded();

    // Called with each signal caught, at once, on the thread that waits for them (before the
    // event loop hears of it, and whether it ever does): for what must not wait for the event
    // loop, such as ending a process this one started in its place. Any thread.
    void passEachOnTo(std::function<void(int signalNumber)> passOn);

signals:
    // On the main thread, once for each signal caught after the start-up.
    void terminationRequested(int signalNumber);

private:
    void watch();
    // Removes the files made by makeFileAnEarlyEndRemoves() and ends the process.
    [[noreturn]] void endDuringStartUp();

    int readEnd_ = -1;
    std::atomic<bool> startingUp_{true};
    // Held while a file an early end removes is made, and by the early end.
    std::mutex earlyEndMutex_;
    std::vector<QByteArray> removedByAnEarlyEnd_;
    std::mutex passOnMutex_;
    std::function<void(int)> passOn_;
    std::thread watcher_;
};

} // namespace pemroy
