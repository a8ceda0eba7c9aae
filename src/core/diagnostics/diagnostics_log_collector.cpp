#include "core/diagnostics/diagnostics_log_collector.h"

#include "platform/support/app_identity.h"

#include <algorithm>

namespace pemroy {
namespace {

// The home folder where a path names it: at the end of the text or followed by a slash, a
// space, a quote or a bracket, so that "/home/al" is not found inside "/home/alice". Both the
// path as given and the one its links lead to.
std::optional<QRegularExpression> homePathPattern(const QString& homePath) {
    QStringList forms;
    for (const QString& form : {QDir::cleanPath(homePath), QDir(homePath).canonicalPath()}) {
        if (form.size() > 1 && !forms.contains(form)) {
            forms.append(form);
        }
    }
    if (forms.isEmpty()) {
        return std::nullopt;
    }
    // The longer first, should one form begin the other.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList escaped;
    for (const QString& form : forms) {
        escaped.append(QRegularExpression::escape(form));
    }
    return QRegularExpression(QStringLiteral("(?:") + escaped.join(u'|') +
                              QStringLiteral(")(?![^/\\s\"'`:;,=|()<>\\[\\]{}])"));
}

} // namespace

DiagnosticsLogCollector::DiagnosticsLogCollector(const LogStore* store, const QString& homePath)
    : store_(store), homePath_(homePathPattern(homePath)) {}

QString DiagnosticsLogCollector::withoutHomePath(const QString& line) const {
    if (!homePath_) {
        return line;
    }
    QString replaced = line;
    return replaced.replace(*homePath_, QStringLiteral("~"));
}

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
        logs.lines.append(withoutHomePath(formatLine(records[i])));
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
