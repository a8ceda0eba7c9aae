#include "platform/support/toolkit_settings.h"

#include "platform/support/private_files.h"

#include <QDir>
#include <QSettings>

namespace pemroy {

void ToolkitSettings::keepIn(const QString& folder) {
    // Made before Qt writes it: a file QSettings creates gets the umask's rights.
    PrivateFiles::ensurePrivateFile(filePathIn(folder));
    // Qt's dialogs open their settings by organisation name alone, in the user's scope.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
}

QString ToolkitSettings::filePathIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("QtProject.conf"));
}

} // namespace pemroy
