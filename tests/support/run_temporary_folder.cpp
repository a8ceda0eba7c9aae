/*
 * Points TMPDIR at a fresh folder for the object's lifetime, then restores the variable and
 * deletes the folder, handing the owner's rights back down the tree first.
 */
#include "support/run_temporary_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace pemroy::test {
namespace {

// Folders a test took its own rights from: the owner gets them back, so that their entries can
// be listed and removed.
void giveBackRights(const QString& folder) {
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // Must precede the listing: an unreadable folder would show no entries to descend into.
    QFile::setPermissions(folder, QFile::permissions(folder) | owner);
    const QFileInfoList inner =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : inner) {
        // A link may lead outside the folder, where rights must not change.
        if (!entry.isSymLink()) {
            giveBackRights(entry.absoluteFilePath());
        }
    }
}

} // namespace

RunTemporaryFolder::RunTemporaryFolder(const QString& name)
    : previous_(qgetenv("TMPDIR")), wasSet_(qEnvironmentVariableIsSet("TMPDIR")) {
    QTemporaryDir folder(QDir::temp().filePath(name + QStringLiteral("-run-XXXXXX")));
    if (!folder.isValid()) {
        return;
    }
    // Otherwise the local object would delete the folder as the constructor returns.
    folder.setAutoRemove(false);
    path_ = folder.path();
    qputenv("TMPDIR", QFile::encodeName(path_));
}

RunTemporaryFolder::~RunTemporaryFolder() {
    if (path_.isEmpty()) {
        return;
    }
    // previous_ is empty both for an unset and an empty TMPDIR; wasSet_ tells them apart.
    if (wasSet_) {
        qputenv("TMPDIR", previous_);
    } else {
        qunsetenv("TMPDIR");
    }
    removeAll(path_);
}

bool RunTemporaryFolder::removeAll(const QString& folder) {
    giveBackRights(folder);
    return QDir(folder).removeRecursively();
}

} // namespace pemroy::test
