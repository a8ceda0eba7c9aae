#include "core/mention/repository_snapshot.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

namespace pemroy {
namespace {

// A large repository's search forms take milliseconds to free, and the palette's cache lets go
// of a snapshot on the main thread whenever a newer one arrives: the freeing goes to a worker.
void releaseOffTheMainThread(const FileSearchIndex* index) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        delete index;
        return;
    }
    QThreadPool::globalInstance()->start(
        [owned = std::shared_ptr<const FileSearchIndex>(index)]() mutable { owned.reset(); });
}

std::shared_ptr<const FileSearchIndex> makeIndex(QStringList paths) {
    return {new FileSearchIndex(std::move(paths)), releaseOffTheMainThread};
}

} // namespace

RepositorySnapshot RepositorySnapshot::make(RegisteredRepository repository,
                                            QList<ChangedFile> changedFiles, QStringList allFiles) {
    QStringList changedPaths;
    changedPaths.reserve(changedFiles.size());
    for (const ChangedFile& file : changedFiles) {
        changedPaths.append(file.path);
    }
    RepositorySnapshot snapshot;
    snapshot.repository = std::move(repository);
    snapshot.changedFiles = std::move(changedFiles);
    snapshot.changedFilesIndex = makeIndex(std::move(changedPaths));
    snapshot.allFilesIndex = makeIndex(std::move(allFiles));
    return snapshot;
}

} // namespace pemroy
