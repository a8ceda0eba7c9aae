/*
 * Reads a whole file through a single descriptor: opens it, checks type and size on the open file,
 * then reads until the end or until one byte more than the limit has arrived. A refusal at any
 * step throws, and the descriptor's owner closes it on the way out.
 */
#include "core/settings/vocabulary_file_reader.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pemroy {
namespace {

// Owns the descriptor; a copy would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void refuse(const char* why) {
    throw VocabularyFileReader::Refused(why);
}

} // namespace

QByteArray VocabularyFileReader::readRegularFile(const QString& path, qint64 maximumSize_bytes) {
    // Non-blocking, so that opening a pipe with no writer returns at once instead of waiting.
    const FileDescriptor file(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        refuse("cannot open the file");
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        refuse("not a regular file");
    }
    if (status.st_size > maximumSize_bytes) {
        refuse("file too large");
    }
    // One byte beyond the stated size shows a file that grew while it was read.
    QByteArray data;
    // For a size of 10 and a limit of 100 this gives 11 bytes, so the read that finds the end
    // still has room.
    data.resize(static_cast<qsizetype>(std::min<qint64>(status.st_size, maximumSize_bytes)) + 1);
    qsizetype total = 0;
    while (total <= maximumSize_bytes) {
        if (total == data.size()) {
            // Doubles up to one byte past the limit: 11, 22, 44, 88, 101.
            data.resize(static_cast<qsizetype>(
                std::min<qint64>(2 * static_cast<qint64>(data.size()), maximumSize_bytes + 1)));
        }
        const ssize_t count =
            ::read(file.get(), data.data() + total, static_cast<size_t>(data.size() - total));
        if (count == 0) {
            break;
        }
        if (count < 0) {
            if (errno == EINTR) {
                // A signal interrupted the read before any data came; try again.
                continue;
            }
            refuse("cannot read the file");
        }
        total += count;
    }
    if (total > maximumSize_bytes) {
        refuse("file too large");
    }
    data.truncate(total);
    return data;
}

} // namespace pemroy
