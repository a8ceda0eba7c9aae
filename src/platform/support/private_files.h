#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace pemroy {

// Files and folders that only their user may read: the history, the log, the settings, the
// recordings and every file the program writes for the user hold what was dictated or where
// the user's files are. Folders are 0700 and files 0600: a new one is created with these
// rights (a chmod after creating it would leave a moment in which the umask's rights hold),
// and one of the program's own found with wider rights is tightened.
class PrivateFiles {
public:
    static constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;
    static constexpr QFile::Permissions kFolderPermissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

    // Creates the folder and every missing folder above it, each private; folders that exist
    // are left as they are (a shared folder such as the autostart folder is not ours to
    // change). Whether the folder exists afterwards.
    static bool createFolder(const QString& path);
    // A folder of the program's own: created as above, and made private when it exists with
    // rights for others.
    static bool ensurePrivateFolder(const QString& path);
    // A file of the program's own: created empty and private when missing, made private when
    // it exists with rights for others. Whether it exists and is private afterwards.
    static bool ensurePrivateFile(const QString& path);
    // Takes every right of the group and of others away from an existing file or folder; the
    // owner's rights stay. True when nothing was left to take (also when the path is absent).
    static bool removeRightsOfOthers(const QString& path);

    // Writes the whole file or nothing (an existing file stays as it was on failure), private
    // even when it replaces a file that others could read. The system's reason on failure.
    static std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);
};

} // namespace pemroy
