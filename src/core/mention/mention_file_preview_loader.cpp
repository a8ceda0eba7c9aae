/*
 * Reads the start of a file on a background thread and classifies it as unreadable, binary or
 * text. load() queues read() on a private pool and awaits it; read() resolves both paths, requires
 * the file to lie under the repository, reads up to kMaximumBytes and passes the bytes to state().
 */
#include "core/mention/mention_file_preview_loader.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace pemroy {
namespace {

std::optional<QString> realPath(const QString& path) {
    const QByteArray native = path.toUtf8();
    // Given a null buffer, realpath allocates its result with malloc, so free has to release it.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native.constData(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return QString::fromUtf8(resolved.get());
}

bool liesInside(const QString& path, const QString& folder) {
    // The added slash keeps "/a/repo2/x" out of "/a/repo"; the root is a case of its own because
    // "//" would match no resolved path.
    return folder == QStringLiteral("/") || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

MentionFilePreviewLoader::MentionFilePreviewLoader() {
    pool_.setMaxThreadCount(1);
}

QCoro::Task<MentionPreviewState> MentionFilePreviewLoader::load(QString path,
                                                                QString repositoryPath) {
    const QFuture<MentionPreviewState> future =
        QtConcurrent::run(&pool_, [path, repositoryPath] { return read(path, repositoryPath); });
    co_await future;
    co_return future.result();
}

MentionPreviewState MentionFilePreviewLoader::read(const QString& path,
                                                   const QString& repositoryPath) {
    const MentionPreviewState unreadable =
        MentionPreviewState::of(MentionPreviewState::Kind::unreadable);
    // Links are resolved on both sides, so a link in the repository that points outside it counts
    // as unreadable.
    const std::optional<QString> target = realPath(path);
    const std::optional<QString> root = realPath(repositoryPath);
    if (!target || !root || !liesInside(*target, *root)) {
        return unreadable;
    }
    const QByteArray native = target->toUtf8();
    // Without O_NONBLOCK, opening a FIFO that has no writer would block the pool's only thread;
    // the fstat() check then turns away whatever is not a regular file.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return unreadable;
    }
    struct stat info {};
    QByteArray data;
    bool failed = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    if (!failed) {
        data.resize(kMaximumBytes);
        qsizetype filled = 0;
        // One read() may return fewer bytes than asked, so it repeats until the buffer is full or
        // 0 marks the end.
        while (filled < kMaximumBytes) {
            const ssize_t n = ::read(fd, data.data() + filled, std::size_t(kMaximumBytes - filled));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                failed = true;
                break;
            }
            if (n == 0) {
                break;
            }
            filled += n;
        }
        data.truncate(filled);
    }
    ::close(fd);
    return failed ? unreadable : state(data);
}

MentionPreviewState MentionFilePreviewLoader::state(const QByteArray& data) {
    // An empty file has no NUL and counts as text; a NUL past the bytes read is not seen.
    if (data.contains('\0')) {
        return MentionPreviewState::of(MentionPreviewState::Kind::binary);
    }
    return MentionPreviewState::ofText(QString::fromUtf8(data));
}

} // namespace pemroy
