/*
 * Records what the file system says of each watched path in one map, and compares a later map with
 * an earlier one to name what changed. Three ways of watching share that map: in place (the same
 * file written or its rights changed), whole (any difference) and by name (only presence and
 * kind). The way chosen decides which fields of an entry are filled in, and fields left at zero
 * compare equal. Take one footprint before the test and one after it from the same places, then
 * ask the later one for its changes since the earlier.
 */
#include "support/file_footprint.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace pemroy::test {
namespace {

// Without Hidden, dot files would go unseen; without System, so would dangling links, sockets and
// pipes.
constexpr auto kEveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// Widened before multiplying, so that the product is computed in 64 bits: 2 s and 5 ns give
// 2000000005.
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

// The order counts where a path lies in several lists, as a later entry overwrites an earlier one:
// a file both kept and closed is watched whole.
FileFootprint FileFootprint::take(const Places& places) {
    FileFootprint footprint;
    for (const QString& folder : places.kept) {
        if (writable(folder)) {
            footprint.addKept(folder);
        }
    }
    for (const QString& folder : places.closed) {
        if (writable(folder)) {
            footprint.addClosed(folder);
        }
    }
    for (const QString& folder : places.named) {
        if (writable(folder)) {
            footprint.addNamed(folder);
        }
    }
    return footprint;
}

// A path that cannot be asked about counts as writable, so doubt leads to watching it.
bool FileFootprint::writable(const QString& path) {
    struct statvfs status {};
    return ::statvfs(QFile::encodeName(path).constData(), &status) != 0 ||
           (status.f_flag & ST_RDONLY) == 0;
}

void FileFootprint::addKept(const QString& folder) {
    const QFileInfoList entries = QDir(folder).entryInfoList(kEveryEntry);
    for (const QFileInfo& entry : entries) {
        add(entry.absoluteFilePath(), Watch::inPlace);
        // What a link leads to: where a write through the link lands.
        if (entry.isSymLink() && entry.exists() && writable(entry.canonicalFilePath())) {
            // A dangling link is left out here, since exists() follows the link; the link itself
            // is watched either way.
            add(entry.canonicalFilePath(), Watch::inPlace);
        }
    }
}

void FileFootprint::addClosed(const QString& folder) {
    // The iterator does not follow links, so a link to a folder is one entry and what lies behind
    // it is not walked.
    QDirIterator entries(folder, kEveryEntry, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        add(entries.next(), Watch::whole);
    }
}

void FileFootprint::addNamed(const QString& folder) {
    const QStringList names = QDir(folder).entryList(kEveryEntry);
    for (const QString& name : names) {
        add(QDir(folder).filePath(name), Watch::nameOnly);
    }
}

void FileFootprint::add(const QString& path, Watch watch) {
    struct stat status {};
    // lstat describes a link itself, not its target. An entry that vanished since the listing is
    // skipped.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return;
    }
    Entry entry;
    entry.kind = kindOf(status.st_mode);
    entry.inPlaceOnly = watch == Watch::inPlace;
    // A folder changes with what is put in it, which shows by itself; a named entry may change.
    if (watch != Watch::nameOnly && !S_ISDIR(status.st_mode)) {
        entry.device = status.st_dev;
        entry.inode = status.st_ino;
        entry.mode = status.st_mode;
        entry.size = status.st_size;
        entry.modified_ns = nanoseconds(status.st_mtim);
        // The change time moves even when a program writes a file and then sets its modification
        // time back.
        entry.changed_ns = nanoseconds(status.st_ctim);
        entry.target = QFileInfo(path).symLinkTarget();
    }
    entries_.insert_or_assign(path, entry);
}

QStringList FileFootprint::inPlacePaths() const {
    QStringList paths;
    for (const auto& [path, entry] : entries_) {
        if (entry.inPlaceOnly) {
            paths.append(path);
        }
    }
    return paths;
}

QStringList FileFootprint::changesSince(const FileFootprint& before,
                                        const WrittenByRun& writtenByRun) const {
    QStringList changes;
    for (const auto& [path, entry] : before.entries_) {
        const auto now = entries_.find(path);
        const QString change =
            changeOf(path, entry, now == entries_.end() ? nullptr : &now->second, writtenByRun);
        if (!change.isEmpty()) {
            changes.append(change);
        }
    }
    // The first pass sees only paths known before, so new ones need this second pass. New entries
    // watched in place are left out.
    for (const auto& [path, entry] : entries_) {
        if (!entry.inPlaceOnly && !before.entries_.contains(path)) {
            changes.append(QStringLiteral("added: ") + path);
        }
    }
    return changes;
}

QString FileFootprint::changeOf(const QString& path, const Entry& before, const Entry* now,
                                const WrittenByRun& writtenByRun) {
    if (before.inPlaceOnly) {
        // Another inode or kind means that the file was replaced, and a missing one that it was
        // removed; neither counts for a file watched in place.
        const bool samePlace = now != nullptr && now->kind == before.kind &&
                               now->device == before.device && now->inode == before.inode;
        if (!samePlace || *now == before) {
            return {};
        }
        // Rights going from 0755 to 0644 are reported without asking who wrote; a change of size
        // or times alone is put to the callback first.
        const bool contentOnly = now->mode == before.mode && now->target == before.target;
        return !contentOnly || !writtenByRun || writtenByRun(path)
                   ? QStringLiteral("changed: ") + path
                   : QString();
    }
    if (now == nullptr) {
        return QStringLiteral("removed: ") + path;
    }
    if (now->kind != before.kind) {
        return QStringLiteral("replaced by a %1: %2").arg(now->kind, path);
    }
    // For a path watched whole, a new file with the same content still counts as changed, because
    // its inode differs.
    return *now == before ? QString() : QStringLiteral("changed: ") + path;
}

} // namespace pemroy::test
