#pragma once

#include "platform/support/app_identity.h"
#include "platform/support/log_record.h"

#include <QString>
#include <QtGlobal>

#include <type_traits>
#include <vector>

namespace pemroy {

class LogStore;

// One argument of a log line, remembering whether it is a number (numbers are public by
// default, text is private by default).
struct LogArgument {
    QString text;
    bool numeric = false;

    template <typename T>
    requires std::is_arithmetic_v<T> LogArgument(T value)
        : text(QString::number(value)), numeric(true) {}
    LogArgument(bool value) : text(value ? QStringLiteral("true") : QStringLiteral("false")) {}
    LogArgument(const QString& value) : text(value) {}
    LogArgument(const char* value) : text(QString::fromUtf8(value)) {}
};

// A logger per (subsystem, category). Formats use printf-style directives with optional
// privacy marks, e.g. "kept %{public}ld of \"%{private}s\"": a private value is written as
// "<private>". Without a mark, numbers are public and strings private.
class Logger {
public:
    explicit Logger(QString category, QString subsystem = kApplicationIdentifier);

    template <typename... Args> void debug(const QString& format, Args&&... args) const {
        write(LogLevel::debug, format, {LogArgument(std::forward<Args>(args))...});
    }
    template <typename... Args> void info(const QString& format, Args&&... args) const {
        write(LogLevel::info, format, {LogArgument(std::forward<Args>(args))...});
    }
    // The "default" level of the system log.
    template <typename... Args> void notice(const QString& format, Args&&... args) const {
        write(LogLevel::notice, format, {LogArgument(std::forward<Args>(args))...});
    }
    template <typename... Args> void error(const QString& format, Args&&... args) const {
        write(LogLevel::error, format, {LogArgument(std::forward<Args>(args))...});
    }
    template <typename... Args> void fault(const QString& format, Args&&... args) const {
        write(LogLevel::fault, format, {LogArgument(std::forward<Args>(args))...});
    }

    const QString& subsystem() const { return subsystem_; }
    const QString& category() const { return category_; }

    // Where every logger writes from now on: set once when the program's services are built
    // (and by tests around their own); null writes to stderr. Returns once no line is being
    // written to the store it replaces, which its owner may destroy from then on: a thread that
    // logs as the program ends (a decoder's load, the vocabulary being spelled, none of which
    // quitting waits for) writes to the next store, or to stderr. One call at a time.
    static void setStore(LogStore* store);

    // From now on Qt's own messages are lines of this log too (category "Qt"), stamped and
    // written whole like every other line, instead of going to stderr on their own.
    static void routeQtMessages();

    // The message as persisted: directives replaced, private values redacted.
    static QString render(const QString& format, const std::vector<LogArgument>& arguments);

private:
    static void writeQtMessage(QtMsgType type, const QMessageLogContext& context,
                               const QString& message);
    void write(LogLevel level, const QString& format,
               const std::vector<LogArgument>& arguments) const;

    QString subsystem_;
    QString category_;
};

} // namespace pemroy
