#include "support/file_footprint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace pemroy::test {
namespace {

constexpr auto kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

QString kindOf(mode_t mode) {
    if (S_ISLNK(mode)) {
        return QStringLiteral("link");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("folder");
    }
    return S_ISREG(mode) ? QStringLiteral("file") : QStringLiteral("special file");
}

} // namespace

FileFootprint FileFootprint::take(const Places& places) {
    FileFootprint footprint;
    for (const QString& folder : places.kept) {
        footprint.addKept(folder);
    }
    for (const QString& folder : places.closed) {
        footprint.addClosed(folder, places.unwatched);
    }
    for (const QString& folder : places.named) {
        footprint.addNamed(folder);
    }
    return footprint;
}

void FileFootprint::addKept(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(kEveryEntry);
    for (const QFileInfo& entry : entries) {
        add(entry.absoluteFilePath(), false);
        // What a link leads to: where a write through the link lands.
        if (entry.isSymLink() && entry.exists()) {
            add(entry.canonicalFilePath(), false);
        }
    }
}

void FileFootprint::addClosed(const QString& folder, const QStringList& unwatched) {
    QDirIterator entries(folder, kEveryEntry, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        if (!QDir::match(unwatched, entries.fileName())) {
            add(path, false);
        }
    }
}

void FileFootprint::addNamed(const QString& folder) {
    const QStringList names = QDir(folder).entryList(kEveryEntry);
    for (const QString& name : names) {
        add(QDir(folder).filePath(name), true);
    }
}

void FileFootprint::add(const QString& path, bool nameOnly) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return;
    }
    Entry entry;
    entry.kind = kindOf(status.st_mode);
    // A folder changes with what is put in it, which shows by itself; a named entry may change.
    if (!nameOnly && !S_ISDIR(status.st_mode)) {
        entry.device = status.st_dev;
        entry.inode = status.st_ino;
        entry.mode = status.st_mode;
        entry.size = status.st_size;
        entry.modified_ns = nanoseconds(status.st_mtim);
        entry.changed_ns = nanoseconds(status.st_ctim);
        entry.target = QFileInfo(path).symLinkTarget();
    }
    entries_.insert_or_assign(path, entry);
}

QStringList FileFootprint::changesSince(const FileFootprint& before) const {
    QStringList changes;
    for (const auto& [path, entry] : before.entries_) {
        const auto now = entries_.find(path);
        if (now == entries_.end()) {
            changes.append(QStringLiteral("removed: ") + path);
        } else if (now->second.kind != entry.kind) {
            changes.append(QStringLiteral("replaced by a %1: %2").arg(now->second.kind, path));
        } else if (!(now->second == entry)) {
            changes.append(QStringLiteral("changed: ") + path);
        }
    }
    for (const auto& [path, entry] : entries_) {
        if (!before.entries_.contains(path)) {
            changes.append(QStringLiteral("added: ") + path);
        }
    }
    return changes;
}

} // namespace pemroy::test
