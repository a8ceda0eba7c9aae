#pragma once

#include "core/mention/changed_file.h"
#include "core/mention/file_search_index.h"
#include "core/mention/mention_source_error.h"
#include "core/models/registered_repository.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <variant>

namespace pemroy {

// The listing of one registered repository: git's changed files and every file git knows or
// does not ignore, each in git's order, with their search forms made once for every keystroke
// to come. Copies share the search forms.
struct RepositorySnapshot {
    RegisteredRepository repository;
    QList<ChangedFile> changedFiles;
    std::shared_ptr<const FileSearchIndex> changedFilesIndex =
        std::make_shared<const FileSearchIndex>();
    std::shared_ptr<const FileSearchIndex> allFilesIndex =
        std::make_shared<const FileSearchIndex>();

    // Paths relative to the repository's root.
    const QStringList& allFiles() const { return allFilesIndex->paths(); }

    // Builds the search forms; any thread.
    static RepositorySnapshot make(RegisteredRepository repository, QList<ChangedFile> changedFiles,
                                   QStringList allFiles);

    bool operator==(const RepositorySnapshot& other) const {
        return repository == other.repository && changedFiles == other.changedFiles &&
               allFiles() == other.allFiles();
    }
};

using SnapshotResult = std::variant<RepositorySnapshot, MentionSourceError>;

} // namespace pemroy
