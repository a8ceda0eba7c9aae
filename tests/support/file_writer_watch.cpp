/*
 * Collects the kernel's reports of opens and writes on a thread of its own, and notes for each
 * file, by device and inode, whether this run or another program wrote to it. The constructor
 * starts that thread as its last step, so a joinable thread also means that the setup succeeded
 * and the watch has not been stopped. Any failure is kept as a text, and from then on no file is
 * said to be written by others only. Answers cover just the reports read so far, so call stop()
 * before asking about writes that have just happened. The mutex guards what the thread shares with
 * its callers.
 */
#include "support/file_writer_watch.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemroy::test {
namespace {

// Reads errno, so it has to come before any call that could overwrite it.
QString watchFailure(const char* step) {
    return QString::fromLatin1(step) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

// The parent of a process as /proc tells it ("pid (name) state ppid ..."; the name may hold
// spaces and parentheses); none once it has ended.
std::optional<int> parentProcessOf(int processId) {
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!status.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = status.readAll();
    // Cutting after the last parenthesis keeps the name out of the split: "42 (a) b) S 7 1" leaves
    // "S 7 1", whose second field, 7, is the parent.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ');
    bool number = false;
    const int parent = fields.size() > 1 ? fields[1].toInt(&number) : 0;
    return number ? std::optional(parent) : std::nullopt;
}

} // namespace

FileWriterWatch::FileWriterWatch(const QStringList& folders) {
    // Non-blocking, because the reader drains the queue until a read finds nothing; a blocking
    // read would hang there and miss the stop signal.
    reports_ = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC);
    if (reports_ < 0) {
        untold_ = watchFailure("fanotify");
        return;
    }
    for (const QString& folder : folders) {
        // Covers the files directly in the folder, not those in folders below it.
        if (!mark(folder, FAN_OPEN | FAN_MODIFY | FAN_EVENT_ON_CHILD)) {
            return;
        }
    }
    if (::pipe2(stopSignal_, O_CLOEXEC) != 0) {
        untold_ = watchFailure("pipe");
        return;
    }
    // Started last, once both descriptors the thread polls are in place.
    reader_ = std::thread([this] { watch(); });
}

// The thread must have ended before the descriptors it polls are closed.
FileWriterWatch::~FileWriterWatch() {
    stop();
    for (const int descriptor : {reports_, stopSignal_[0], stopSignal_[1]}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

void FileWriterWatch::watchFiles(const QStringList& files) {
    if (!reader_.joinable()) {
        return;
    }
    for (const QString& file : files) {
        struct stat status {};
        // stat follows links as the mark does. Missing files and anything but regular files are
        // passed over without counting as a failure.
        if (::stat(QFile::encodeName(file).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            !mark(file, FAN_OPEN | FAN_MODIFY)) {
            return;
        }
    }
}

QString FileWriterWatch::untold() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return untold_;
}

bool FileWriterWatch::mark(const QString& path, uint64_t what) {
    // The opens too: a writer that ends right after its write is told by its open, which comes
    // before (a shell opens the file, then starts the program that writes it).
    if (::fanotify_mark(reports_, FAN_MARK_ADD, what, AT_FDCWD,
                        QFile::encodeName(path).constData()) == 0) {
        return true;
    }
    // The reader may already be running when watchFiles() gets here, hence the lock.
    const std::lock_guard<std::mutex> lock(mutex_);
    untold_ = watchFailure("fanotify") + QStringLiteral(" (") + path + QLatin1Char(')');
    return false;
}

// Can be called again: after the join the thread is no longer joinable, so the destructor's call
// returns at once.
void FileWriterWatch::stop() {
    if (!reader_.joinable()) {
        return;
    }
    const char stopNow = 0;
    (void)::write(stopSignal_[1], &stopNow, 1);
    reader_.join();
}

void FileWriterWatch::watch() {
    pollfd waited[2] = {{reports_, POLLIN, 0}, {stopSignal_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(waited, 2, -1) < 0 && errno != EINTR) {
            const std::lock_guard<std::mutex> lock(mutex_);
            untold_ = watchFailure("poll");
            return;
        }
        // Drained before the stop signal is looked at, so that reports queued before stop() are
        // still taken in.
        takeInReports();
        if ((waited[1].revents & POLLIN) != 0) {
            return;
        }
    }
}

void FileWriterWatch::takeInReports() {
    alignas(fanotify_event_metadata) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(reports_, buffer, sizeof buffer);
        if (length <= 0) {
            return;
        }
        const auto* report = reinterpret_cast<const fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(report, left);
             report = FAN_EVENT_NEXT(report, left)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            // An overflow report belongs to no file and carries no descriptor, so it is dealt with
            // before the rest.
            if ((report->mask & FAN_Q_OVERFLOW) != 0) {
                untold_ = QStringLiteral("fanotify: reports were lost");
                continue;
            }
            // Asked for opens too, though they record no write: the answer is then remembered for
            // a write reported after the process has ended.
            const Writer writer = writerOf(report->pid);
            struct stat status {};
            if ((report->mask & FAN_MODIFY) != 0 && ::fstat(report->fd, &status) == 0) {
                Writers& writers = written_[{status.st_dev, status.st_ino}];
                // One that could not be told may be the run's.
                writers.run = writers.run || writer != Writer::other;
                writers.others = writers.others || writer == Writer::other;
            }
            // Each report hands over an open descriptor of the file, which would pile up if it
            // were not closed here.
            if (report->fd >= 0) {
                ::close(report->fd);
            }
        }
    }
}

// The first answer for a process id is kept, an unknown one included. With this process as 100, a
// writer 130 started by 120, itself started by 100, is found to be the run's at the third step.
FileWriterWatch::Writer FileWriterWatch::writerOf(int processId) {
    const auto known = writers_.find(processId);
    if (known != writers_.end()) {
        return known->second;
    }
    const int self = int(::getpid());
    Writer writer = Writer::unknown;
    int process = processId;
    // Up the ancestry until this process, or the first process of the machine (or of the
    // container), whose descendants are everyone's.
    for (int step = 0; step < 4096; ++step) {
        if (process == self) {
            writer = Writer::run;
            break;
        }
        const std::optional<int> parent = process > 1 ? parentProcessOf(process) : std::optional(0);
        // An ancestor has ended, so the chain is broken and the writer stays unknown, which counts
        // as the run's.
        if (!parent) {
            break;
        }
        if (*parent <= 0) {
            writer = Writer::other;
            break;
        }
        process = *parent;
    }
    writers_[processId] = writer;
    return writer;
}

bool FileWriterWatch::writtenByOthersOnly(const QString& file) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    struct stat status {};
    if (!untold_.isEmpty() || ::stat(QFile::encodeName(file).constData(), &status) != 0) {
        return false;
    }
    const auto writers = written_.find({status.st_dev, status.st_ino});
    // A file with no recorded write gives false as well, so its change is not put down to others.
    return writers != written_.end() && writers->second.others && !writers->second.run;
}

} // namespace pemroy::test
