#include "platform/linux/earlier_temporary_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace pemroy {

int EarlierTemporaryFiles::removeFrom(const QString& folder) {
    const QDir dir(folder);
    const QStringList names = {QStringLiteral("pemroy-dictionary-??????.dict"),
                               QStringLiteral("pemroy-vocabulary-??????*")};
    int removed = 0;
    // A link of that name points at something that is not ours to remove.
    const QFileInfoList files = dir.entryInfoList(names, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo& file : files) {
        if (file.ownerId() != ::getuid()) {
            continue;
        }
        if (QFile::remove(file.filePath())) {
            ++removed;
        }
    }
    return removed;
}

} // namespace pemroy
