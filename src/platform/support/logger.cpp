#include "platform/support/logger.h"

#include "platform/support/log_store.h"

#include <QDateTime>

#include <atomic>

#include <cstdio>

namespace pemroy {
namespace {

// The store every logger writes to. Each line is counted from before the store is looked up
// until it is written, under the generation of stores it began in; setStore() begins the
// next generation and waits for the lines of the one before, but not for the lines that begin
// meanwhile (their store is the next one): threads that log all the time cannot hold it up.
// None of these has a destructor, so that a thread that logs while the process exits finds
// them as they were.
constinit std::atomic<LogStore*> logStore{nullptr};
constinit std::atomic<unsigned> storeGeneration{0};
// By the generation's parity: two generations overlap at most.
constinit std::atomic<int> linesBeingWritten[2]{};

// Counts one line of the current generation while it is written.
class LineBeingWritten {
public:
    LineBeingWritten() {
        while (true) {
            const unsigned generation = storeGeneration.load();
            slot_ = &linesBeingWritten[generation % 2];
            slot_->fetch_add(1);
            // Still that generation: a setStore() that ends it waits for this line.
            if (storeGeneration.load() == generation) {
                return;
            }
            leave();
        }
    }
    ~LineBeingWritten() { leave(); }
    LineBeingWritten(const LineBeingWritten&) = delete;
    LineBeingWritten& operator=(const LineBeingWritten&) = delete;

private:
    void leave() {
        if (slot_->fetch_sub(1) == 1) {
            slot_->notify_all();
        }
    }

    std::atomic<int>* slot_ = nullptr;
};

QString levelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug:
        return QStringLiteral("debug");
    case LogLevel::info:
        return QStringLiteral("info");
    case LogLevel::notice:
        return QStringLiteral("default");
    case LogLevel::error:
        return QStringLiteral("error");
    case LogLevel::fault:
        return QStringLiteral("fault");
    }
    return QString();
}

bool isConversionLetter(QChar c) {
    return QStringLiteral("diouxXfFeEgGaAcsp@").contains(c);
}

LogLevel levelOf(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LogLevel::debug;
    case QtInfoMsg:
        return LogLevel::info;
    case QtWarningMsg:
        return LogLevel::notice;
    case QtCriticalMsg:
        return LogLevel::error;
    case QtFatalMsg:
        return LogLevel::fault;
    }
    return LogLevel::notice;
}

} // namespace

Logger::Logger(QString category, QString subsystem)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

QString Logger::render(const QString& format, const std::vector<LogArgument>& arguments) {
    QString out;
    std::size_t next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        if (format.at(i + 1) == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        QString privacy;
        if (format.at(j) == QLatin1Char('{')) {
            const qsizetype close = format.indexOf(QLatin1Char('}'), j);
            if (close < 0) {
                out.append(c);
                continue;
            }
            privacy = format.mid(j + 1, close - j - 1);
            j = close + 1;
        }
        while (j < format.size() && !isConversionLetter(format.at(j))) {
            ++j; // length modifiers and flags: l, ll, z, 0-9, .
        }
        if (j >= format.size()) {
            out.append(format.mid(i));
            break;
        }
        if (next < arguments.size()) {
            const LogArgument& argument = arguments[next++];
            const bool isPublic = privacy.contains(QLatin1String("public")) ||
                                  (!privacy.contains(QLatin1String("private")) && argument.numeric);
            out.append(isPublic ? argument.text : QStringLiteral("<private>"));
        }
        i = j;
    }
    return out;
}

void Logger::routeQtMessages() {
    qInstallMessageHandler(&Logger::writeQtMessage);
}

void Logger::writeQtMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    // Said by Qt in a session without XDG_RUNTIME_DIR, which the program's runtime files do
    // well without (Qt's fallback folder is the user's alone): nothing for the user to act on.
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    // One message, one line: Qt's own line breaks would start lines without a stamp.
    QString text = message.trimmed();
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QLatin1StringView category(context.category != nullptr ? context.category : "");
    if (!category.isEmpty() && category != QLatin1StringView("default")) {
        text = QString(category) + QStringLiteral(": ") + text;
    }
    // Qt's messages are the toolkit's own diagnostics, written by Qt, not the user's data. Made
    // for each message: a thread may write one while the process exits, after the destructors
    // of static objects have run.
    const Logger qt(QStringLiteral("Qt"));
    qt.write(levelOf(type), QStringLiteral("%{public}s"), {text});
}

void Logger::setStore(LogStore* store) {
    // Sequentially consistent, as the writers' steps: a line that may still find the store
    // replaced here was counted under the generation ended below, and is waited for.
    logStore.store(store);
    std::atomic<int>& ended = linesBeingWritten[storeGeneration.fetch_add(1) % 2];
    for (int writing = ended.load(); writing != 0; writing = ended.load()) {
        ended.wait(writing);
    }
}

void Logger::write(LogLevel level, const QString& format,
                   const std::vector<LogArgument>& arguments) const {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString message = render(format, arguments);
    const QString line =
        QStringLiteral("%1 [%2] %3/%4: %5")
            .arg(now.toString(Qt::ISODateWithMs), levelName(level), subsystem_, category_, message);
    const LineBeingWritten counted;
    if (LogStore* store = logStore.load()) {
        store->append(line);
        store->records().append(
            LogRecord{now.toMSecsSinceEpoch(), level, subsystem_, category_, message});
    } else {
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    }
}

} // namespace pemroy
