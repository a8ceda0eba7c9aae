#pragma once

#include <QString>

namespace pemroy {

enum class LogLevel { debug, info, notice, error, fault };

// One message as the program logged it, its private values already redacted.
struct LogRecord {
    qint64 timeSinceEpoch_ms = 0;
    LogLevel level = LogLevel::info;
    QString subsystem;
    QString category;
    QString message;

    bool operator==(const LogRecord&) const = default;
};

} // namespace pemroy
