#pragma once

#include <QString>

namespace pemroy {

// Why the history file could not be opened or written, as the user can act on it.
enum class DatabaseFailureReason {
    // A folder (or another thing that is no file) stands where the file should be.
    pathIsNoFile,
    // The folder the file belongs in is missing and could not be made.
    folderMissing,
    // The file or its folder may be read but not written.
    readOnly,
    // The file may not even be read.
    accessDenied,
    diskFull,
    // Another program holds a lock on the file.
    busy,
    // Anything else SQLite refused.
    other,
};

// The reason for SQLite's result code (extended or primary) on the file at `filePath`, looked
// up on the file system where the code alone does not tell.
DatabaseFailureReason databaseFailureReason(int sqliteResult, const QString& filePath);

// The raw name of a reason: the last part of its text's key and the word the log uses.
QString toRaw(DatabaseFailureReason reason);

} // namespace pemroy
