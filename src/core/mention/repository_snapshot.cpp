#include "core/mention/repository_snapshot.h"

namespace pemroy {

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
    snapshot.changedFilesIndex = std::make_shared<const FileSearchIndex>(std::move(changedPaths));
    snapshot.allFilesIndex = std::make_shared<const FileSearchIndex>(std::move(allFiles));
    return snapshot;
}

} // namespace pemroy
