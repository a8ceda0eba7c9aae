#include "core/diagnostics/diagnostics_log_collector.h"

#include "platform/support/app_identity.h"

#include <algorithm>

namespace pemroy {

DiagnosticsLogCollector::DiagnosticsLogCollector(const LogStore* store) : store_(store) {}

DiagnosticsInfo::LogsInfo DiagnosticsLogCollector::collectRecentLogs(qint64 windowMinutes,
                                                                     qint64 maxEntries,
                                                                     const QDateTime& now) const {
    DiagnosticsInfo::LogsInfo logs;
    logs.windowMinutes = windowMinutes;
    logs.maxEntries = maxEntries;
    if (store_ == nullptr) {
        return logs;
    }
    const qint64 start_ms = now.toMSecsSinceEpoch() - windowMinutes * 60 * 1000;
    const auto kept = static_cast<std::size_t>(std::max<qint64>(maxEntries, 0));
    // One record more than is kept tells whether the window held more.
    const std::vector<LogRecord> records =
        store_->records().since(start_ms, kApplicationIdentifier, kept + 1);
    const std::size_t shown = std::min(records.size(), kept);
    logs.lines.reserve(static_cast<qsizetype>(shown));
    for (std::size_t i = 0; i < shown; ++i) {
        logs.lines.append(formatLine(records[i]));
    }
    logs.truncated = records.size() > kept;
    logs.collectionSucceeded = true;
    return logs;
}

QString DiagnosticsLogCollector::formatLine(const LogRecord& record) {
    const QString timestamp = QDateTime::fromMSecsSinceEpoch(record.timeSinceEpoch_ms, Qt::UTC)
                                  .toString(Qt::ISODateWithMs);
    return QLatin1Char('[') + timestamp + QStringLiteral("] [") + levelWord(record.level) +
           QStringLiteral("] [") + record.category + QStringLiteral("] ") + record.message;
}

QString DiagnosticsLogCollector::levelWord(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::notice:
        return QStringLiteral("notice");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::fault:
        return QStringLiteral("fault");
    }
    return QStringLiteral("unknown");
}

} // namespace pemroy
