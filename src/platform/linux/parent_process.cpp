#include "platform/linux/parent_process.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace pemroy {

namespace {

// The fields of the process's line in /proc after its name ("state ppid ..."); none when the
// process is gone or cannot be read. The name may hold spaces and parentheses of its own, so
// the fields are counted from the last closing parenthesis.
std::optional<QList<QByteArray>> statFields(qint64 processId) {
    if (processId <= 0) {
        return std::nullopt;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) {
        return std::nullopt;
    }
    return line.mid(nameEnd + 1).simplified().split(' ');
}

} // namespace

std::optional<qint64> parentProcess(qint64 processId) {
    const std::optional<QList<QByteArray>> fields = statFields(processId);
    bool parsed = false;
    const qint64 parent = fields && fields->size() > 1 ? fields->at(1).toLongLong(&parsed) : 0;
    return parsed && parent > 0 ? std::optional(parent) : std::nullopt;
}

bool isProcessStopped(qint64 processId) {
    const std::optional<QList<QByteArray>> fields = statFields(processId);
    return fields && !fields->isEmpty() && !fields->front().isEmpty() &&
           (fields->front().front() == 'T' || fields->front().front() == 't');
}

} // namespace pemroy
