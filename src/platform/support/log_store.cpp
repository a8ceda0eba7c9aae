/*
 * Keeps lines in a deque when the path is empty, otherwise in a file that append() opens afresh
 * for each line. One mutex covers writing, rotation and reading back, so rotateIfNeeded() takes no
 * lock and must run with it held. Reading joins the older file and then the current one, which
 * keeps the lines in the order they were written.
 */
#include "platform/support/log_store.h"

#include "platform/support/private_files.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace pemroy {
namespace {

constexpr std::size_t kMemoryLines = 2000;

QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// The log names the user's applications, devices and errors, and it is the first thing the
// program writes: its folder and the data folder above it are created private here, and files
// an earlier build left open to others are closed.
LogStore::LogStore(const QString& filePath, qint64 maxFileBytes, bool echoToStderr)
    : filePath_(filePath), maxFileBytes_(maxFileBytes), echoToStderr_(echoToStderr) {
    if (filePath_.isEmpty()) {
        return;
    }
    PrivateFiles::ensurePrivateFolder(QFileInfo(filePath_).absolutePath());
    for (const QString& file : {filePath_, olderFilePath()}) {
        PrivateFiles::removeRightsOfOthers(file);
    }
}

QString LogStore::olderFilePath() const {
    return filePath_ + QStringLiteral(".1");
}

void LogStore::append(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::lock_guard lock(mutex_);
    if (echoToStderr_) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    }
    if (filePath_.isEmpty()) {
        memory_.push_back(line);
        if (memory_.size() > kMemoryLines) {
            memory_.pop_front();
        }
        return;
    }
    // Comes before the open, so that after a rotation the line starts a new file under filePath_.
    rotateIfNeeded(bytes.size());
    QFile file(filePath_);
    if (file.open(QIODevice::Append, PrivateFiles::kFilePermissions)) {
        file.write(bytes);
    }
}

QStringList LogStore::recentLines(int maxLines) const {
    std::lock_guard lock(mutex_);
    QStringList lines;
    if (filePath_.isEmpty()) {
        for (const QString& line : memory_) {
            lines.append(line);
        }
    } else {
        lines = readLines(olderFilePath()) + readLines(filePath_);
    }
    // A negative maxLines returns everything; with 5 lines and maxLines 2, mid(3) keeps the last
    // two.
    if (maxLines >= 0 && lines.size() > maxLines) {
        lines = lines.mid(lines.size() - maxLines);
    }
    return lines;
}

void LogStore::rotateIfNeeded(qint64 incomingBytes) {
    const QFileInfo info(filePath_);
    // With a limit of 1000, a file of 950 bytes takes 50 more but is rotated for 51. A line longer
    // than the limit is not split: it goes whole into a new file.
    if (!info.exists() || info.size() + incomingBytes <= maxFileBytes_) {
        return;
    }
    // QFile::rename() does not replace an existing file, so the older one has to go first.
    QFile::remove(olderFilePath());
    QFile::rename(filePath_, olderFilePath());
}

} // namespace pemroy
