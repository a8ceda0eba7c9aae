#include "platform/linux/memory_file.h"

#include "platform/support/platform_error.h"

#include <QFile>

#include <cerrno>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemroy {
namespace {

QString systemReason(int error) {
    return qt_error_string(error);
}

} // namespace

MemoryFile::MemoryFile(const QString& name, const QByteArray& text) {
    // Not inherited: a program started meanwhile (the speller) has no use for it.
    descriptor_ = memfd_create(name.toUtf8().constData(), MFD_CLOEXEC);
    if (descriptor_ < 0) {
        throw PlatformError(QStringLiteral("The file %1 could not be made in memory: %2")
                                .arg(name, systemReason(errno)));
    }
    // Private as every file the program makes (the system makes it open to all).
    fchmod(descriptor_, 0600);
    for (qsizetype written = 0; written < text.size();) {
        const ssize_t count =
            write(descriptor_, text.constData() + written, std::size_t(text.size() - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            const int error = count < 0 ? errno : ENOSPC;
            close(descriptor_);
            throw PlatformError(
                QStringLiteral("The file %1 (%2 bytes) could not be written in memory: %3")
                    .arg(name)
                    .arg(text.size())
                    .arg(systemReason(error)));
        }
        written += count;
    }
    // The path leads through the process's own view of its descriptors.
    if (access(QFile::encodeName(path()).constData(), R_OK) != 0) {
        const int error = errno;
        close(descriptor_);
        throw PlatformError(QStringLiteral("The file %1 held in memory cannot be opened as %2: %3")
                                .arg(name, path(), systemReason(error)));
    }
}

MemoryFile::~MemoryFile() {
    close(descriptor_);
}

QString MemoryFile::path() const {
    // Opening the descriptor's link opens the file anew, with a reading position of its own.
    return QStringLiteral("/proc/self/fd/%1").arg(descriptor_);
}

} // namespace pemroy
