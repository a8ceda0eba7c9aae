#include "platform/linux/parent_process.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace pemroy {

std::optional<qint64> parentProcess(qint64 processId) {
    if (processId <= 0) {
        return std::nullopt;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses of its own, so the
    // fields are counted from the last closing parenthesis.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = line.mid(nameEnd + 1).simplified().split(' ');
    bool parsed = false;
    const qint64 parent = fields.size() > 1 ? fields[1].toLongLong(&parsed) : 0;
    return parsed && parent > 0 ? std::optional(parent) : std::nullopt;
}

} // namespace pemroy
