#pragma once

#include "core/diagnostics/diagnostics_info.h"
#include "platform/support/log_record.h"
#include "platform/support/log_store.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include <optional>

namespace pemroy {

// The program's own recent log messages as the lines of a diagnostics report:
// "[<UTC time with milliseconds>] [<level>] [<category>] <message>", oldest first. Only the
// redacted rendering of each message is read, so a value logged as private never reaches a
// report; the user's home folder is written "~" in every line, whatever a message held (a
// device or file named by its path). Any thread.
class DiagnosticsLogCollector {
public:
    static constexpr qint64 kWindowMinutes = 30;
    static constexpr qint64 kMaxEntries = 500;

    // A null store stands for a log that cannot be read.
    explicit DiagnosticsLogCollector(const LogStore* store,
                                     const QString& homePath = QDir::homePath());

    // The earliest maxEntries messages of the program's subsystem logged in the windowMinutes
    // before `now`; truncated when more lay in the window.
    DiagnosticsInfo::LogsInfo collectRecentLogs(qint64 windowMinutes, qint64 maxEntries,
                                                const QDateTime& now) const;

    static QString formatLine(const LogRecord& record);
    static QString levelWord(LogLevel level);

private:
    QString withoutHomePath(const QString& line) const;

    const LogStore* store_;
    // None when there is no home to hide (the root folder stands for every path).
    std::optional<QRegularExpression> homePath_;
};

} // namespace pemroy
