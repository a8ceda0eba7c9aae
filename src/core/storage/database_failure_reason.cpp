/*
 * Boils an SQLite result code and a file path down to one reason, and gives each reason its raw
 * word. What stands at the path is checked first, then the code, and folder and permissions last,
 * so a code that names its cause wins over the permission checks.
 */
#include "core/storage/database_failure_reason.h"

#include <QFileInfo>

#include <sqlite3.h>

namespace pemroy {

DatabaseFailureReason databaseFailureReason(int sqliteResult, const QString& filePath) {
    const QFileInfo file(filePath);
    if (file.exists() && !file.isFile()) {
        return DatabaseFailureReason::pathIsNoFile;
    }
    // Extended codes keep the primary code in their low byte: 1032 (SQLITE_READONLY_DBMOVED) &
    // 0xff is 8, SQLITE_READONLY.
    switch (sqliteResult & 0xff) {
    case SQLITE_FULL:
        return DatabaseFailureReason::diskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DatabaseFailureReason::busy;
    case SQLITE_READONLY:
        return DatabaseFailureReason::readOnly;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return DatabaseFailureReason::accessDenied;
    default:
        break;
    }
    // This must come before the write check, because a missing folder is not writable either and
    // would be reported as readOnly.
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir()) {
        return DatabaseFailureReason::folderMissing;
    }
    if (file.exists() && !file.isReadable()) {
        return DatabaseFailureReason::accessDenied;
    }
    // SQLite writes a journal beside the file, so a folder it cannot write in keeps the file
    // from being written too.
    if ((file.exists() && !file.isWritable()) || !folder.isWritable()) {
        return DatabaseFailureReason::readOnly;
    }
    return DatabaseFailureReason::other;
}

QString toRaw(DatabaseFailureReason reason) {
    switch (reason) {
    case DatabaseFailureReason::pathIsNoFile:
        return QStringLiteral("pathIsNoFile");
    case DatabaseFailureReason::folderMissing:
        return QStringLiteral("folderMissing");
    case DatabaseFailureReason::readOnly:
        return QStringLiteral("readOnly");
    case DatabaseFailureReason::accessDenied:
        return QStringLiteral("accessDenied");
    case DatabaseFailureReason::diskFull:
        return QStringLiteral("diskFull");
    case DatabaseFailureReason::busy:
        return QStringLiteral("busy");
    case DatabaseFailureReason::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

} // namespace pemroy
