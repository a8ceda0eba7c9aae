#include "platform/linux/termination_signals.h"

#include "platform/support/logger.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace pemroy {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// Where the handler writes: a signal handler reaches no object, only what the process holds.
std::atomic<int> writeEnd{-1};

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; the event loop reads it.
    [[maybe_unused]] const ssize_t written = write(writeEnd.load(), &byte, 1);
    // The next one is not caught.
    signal(signalNumber, SIG_DFL);
    errno = savedErrno;
}

void handleWith(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        Logger(QStringLiteral("TerminationSignals"))
            .error(QStringLiteral("SIGTERM and SIGHUP cannot be watched, and end the program at "
                                  "once: %{public}s"),
                   qt_error_string(errno));
        return;
    }
    readEnd_ = ends[0];
    writeEnd.store(ends[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    handleWith(onTerminationSignal);
}

TerminationSignals::~TerminationSignals() {
    if (readEnd_ < 0) {
        return;
    }
    handleWith(SIG_DFL);
    notifier_.reset();
    close(writeEnd.exchange(-1));
    close(readEnd_);
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    while (read(readEnd_, &byte, 1) == 1) {
        emit terminationRequested(int(byte));
    }
}

} // namespace pemroy
