#include "platform/support/private_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace pemroy {
namespace {

constexpr QFile::Permissions kRightsOfOthers = QFile::ReadGroup | QFile::WriteGroup |
                                               QFile::ExeGroup | QFile::ReadOther |
                                               QFile::WriteOther | QFile::ExeOther;
constexpr QFile::Permissions kRightsOfOwner =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The folder and the folders above it that do not exist yet, the outermost first.
QStringList missingFolders(const QString& path) {
    QStringList missing;
    for (QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
         !QFileInfo::exists(folder); folder = QFileInfo(folder).absolutePath()) {
        missing.prepend(folder);
        if (QDir(folder).isRoot()) {
            break;
        }
    }
    return missing;
}

} // namespace

bool PrivateFiles::createFolder(const QString& path) {
    for (const QString& folder : missingFolders(path)) {
        // Created with its rights at once: a mkdir followed by a chmod leaves a moment in
        // which the umask's rights hold. Another process may create it in the meantime.
        if (!QDir().mkdir(folder, kFolderPermissions) && !QFileInfo(folder).isDir()) {
            return false;
        }
    }
    return QFileInfo(path).isDir();
}

bool PrivateFiles::ensurePrivateFolder(const QString& path) {
    return createFolder(path) && removeRightsOfOthers(path);
}

bool PrivateFiles::ensurePrivateFile(const QString& path) {
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFilePermissions)) {
        file.close();
    }
    return file.exists() && removeRightsOfOthers(path);
}

bool PrivateFiles::removeRightsOfOthers(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return true;
    }
    const QFile::Permissions permissions = info.permissions();
    if ((permissions & kRightsOfOthers) == 0) {
        return true;
    }
    return QFile::setPermissions(path, permissions & kRightsOfOwner);
}

std::optional<QString> PrivateFiles::writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // The file is written beside the target and renamed over it, keeping the rights set here;
    // a new target would otherwise get the umask's, a replaced one those of the file it
    // replaces.
    if (!file.setPermissions(kFilePermissions) || file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}

} // namespace pemroy
