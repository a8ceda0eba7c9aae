#pragma once

#include <QDir>
#include <QString>

namespace pemroy::test {

// Where a test puts the pictures it renders of a window, for a person to look at: a folder of
// that name in PEMROY_TEST_RENDERS when it names one (kept after the run), else in the run's
// temporary folder (gone with it).
inline QDir renderFolder(const QString& name) {
    const QString kept = qEnvironmentVariable("PEMROY_TEST_RENDERS");
    const QDir folder((kept.isEmpty() ? QDir::temp() : QDir(kept)).filePath(name));
    folder.mkpath(QStringLiteral("."));
    return folder;
}

} // namespace pemroy::test
