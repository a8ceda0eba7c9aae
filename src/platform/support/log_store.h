#pragma once

#include "platform/support/log_record_list.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <mutex>

namespace pemroy {

// Where log lines end up: stderr, plus a size-capped file in the data directory that is
// rotated once (the current file and one older file), both readable by the user alone. Lines
// can be read back for the diagnostics report. Safe to use from any thread.
class LogStore {
public:
    // An empty path keeps the lines in memory (tests, headless runs).
    explicit LogStore(const QString& filePath, qint64 maxFileBytes = 512 * 1024,
                      bool echoToStderr = true);

    void append(const QString& line);
    // The newest lines, oldest first, at most maxLines.
    QStringList recentLines(int maxLines) const;
    QString filePath() const { return filePath_; }
    // This process's messages as structured records, already redacted, for the diagnostics
    // report; the lines above are what the files and stderr keep.
    LogRecordList& records() { return records_; }
    const LogRecordList& records() const { return records_; }

private:
    // The file the current one becomes when it is full.
    QString olderFilePath() const;
    void rotateIfNeeded(qint64 incomingBytes);

    const QString filePath_;
    const qint64 maxFileBytes_;
    const bool echoToStderr_;
    mutable std::mutex mutex_;
    std::deque<QString> memory_;
    LogRecordList records_;
};

} // namespace pemroy
