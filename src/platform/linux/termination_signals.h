#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace pemroy {

// Turns SIGTERM and SIGHUP (the session ending, `kill`, a service manager) into a request the
// event loop delivers, so that the program ends the way its Quit does, with its hotkeys
// released, its history closed and its files removed, rather than at once by the signal's
// default. A second such signal while that request is pending or being handled ends the
// process at once, should quitting hang. One object at a time in the process, on the main
// thread.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Catches the signals from now on; logs why when it cannot (they then end the process).
    explicit TerminationSignals(QObject* parent = nullptr);
    // The signals' default handling again.
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    // On the main thread, once for each signal caught.
    void terminationRequested(int signalNumber);

private:
    void readPending();

    int readEnd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace pemroy
