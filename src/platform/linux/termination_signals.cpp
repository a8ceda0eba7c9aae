#include "platform/linux/termination_signals.h"

#include "platform/linux/held_termination_signals.h"
#include "platform/support/logger.h"

#include <QFile>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace pemroy {
namespace {

// What the destructor writes to end the watching thread: no signal has the number 0.
constexpr unsigned char kStopWatching = 0;

// Where the handler writes: a signal handler reaches no object, only what the process holds.
std::atomic<int> writeEnd{-1};

extern "C" void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request; the watching thread reads it.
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
    for (const int signalNumber : HeldTerminationSignals::kSignals) {
        sigaction(signalNumber, &action, nullptr);
    }
}

const Logger& logger() {
    static const Logger log(QStringLiteral("AppDelegate"));
    return log;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        logger().error(QStringLiteral("SIGTERM, SIGHUP and SIGINT cannot be watched, and end the "
                                      "program at once: %{public}s"),
                       qt_error_string(errno));
        HeldTerminationSignals::letThrough();
        return;
    }
    readEnd_ = ends[0];
    // The handler never waits: a full pipe holds a request already.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    writeEnd.store(ends[1]);
    watcher_ = std::thread([this] { watch(); });
    handleWith(onTerminationSignal);
    HeldTerminationSignals::letThrough();
}

TerminationSignals::~TerminationSignals() {
    if (readEnd_ < 0) {
        return;
    }
    handleWith(SIG_DFL);
    const int end = writeEnd.exchange(-1);
    [[maybe_unused]] const ssize_t written = write(end, &kStopWatching, 1);
    watcher_.join();
    close(end);
    close(readEnd_);
}

bool TerminationSignals::makeFileAnEarlyEndRemoves(const QString& path,
                                                   const std::function<bool()>& make) {
    const std::lock_guard lock(earlyEndMutex_);
    if (!make()) {
        return false;
    }
    removedByAnEarlyEnd_.push_back(QFile::encodeName(path));
    return true;
}

void TerminationSignals::startUpEnded() {
    startingUp_.store(false);
}

void TerminationSignals::passEachOnTo(std::function<void(int)> passOn) {
    const std::lock_guard lock(passOnMutex_);
    passOn_ = std::move(passOn);
}

void TerminationSignals::watch() {
    unsigned char byte = kStopWatching;
    while (true) {
        const ssize_t read = ::read(readEnd_, &byte, 1);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read != 1 || byte == kStopWatching) {
            return;
        }
        const int signalNumber = int(byte);
        {
            const std::lock_guard lock(passOnMutex_);
            if (passOn_) {
                passOn_(signalNumber);
            }
        }
        const QString name = QString::fromLocal8Bit(sigabbrev_np(signalNumber));
        if (startingUp_.load()) {
            logger().notice(QStringLiteral("Quitting on SIG%{public}s during the start-up, which "
                                           "is left unfinished"),
                            name);
            endDuringStartUp();
        }
        QMetaObject::invokeMethod(
            this, [this, signalNumber] { emit terminationRequested(signalNumber); },
            Qt::QueuedConnection);
    }
}

void TerminationSignals::endDuringStartUp() {
    // Never released: the process ends with the lock held, so that no file is being made as it
    // goes.
    earlyEndMutex_.lock();
    for (const QByteArray& path : removedByAnEarlyEnd_) {
        ::unlink(path.constData());
    }
    // No destructor, no exit handler: the main thread is still making what they would undo.
    // The log line is written whole before this.
    _exit(0);
}

} // namespace pemroy
