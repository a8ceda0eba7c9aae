#pragma once

#include "core/diagnostics/diagnostics_info.h"

#include <QString>

#include <optional>

namespace pemroy {

// The system facts of a diagnostics report, read from the files Linux keeps them in: the
// distribution's os-release name and the kernel release, the processor's model name, and the
// DMI vendor and product names. Only these few files are read; nothing that identifies the
// machine or its user (host name, serial numbers, machine id, user name, paths) ever is.
// Every value is cleaned to one line of printable text. Any thread.
class SystemFactsReader {
public:
    // A value longer than this is cut: a report line is no place for a whole file.
    static constexpr qsizetype kMaxValueLength = 200;

    // Files are read below `rootDirectory` ("/" on a real system; tests give a folder that
    // looks like one).
    explicit SystemFactsReader(QString rootDirectory = QStringLiteral("/"));

    DiagnosticsInfo::SystemInfo systemInfo() const;
    // Whether this session can receive global key events: on X11 every client may grab keys,
    // so it is granted wherever an X display is named.
    bool keyboardEventsAvailable() const;

    // Bytes of a system file as one line: cut at the first zero byte, decoded as UTF-8 with
    // replacement characters, control characters as spaces, whitespace collapsed, cut to
    // kMaxValueLength. Empty when nothing printable is left.
    static QString cleanedValue(const QByteArray& bytes);

private:
    QString pathOf(const QString& relativePath) const;
    std::optional<QString> fileValue(const QString& relativePath) const;
    QString osVersionString() const;
    std::optional<QString> osReleaseName() const;
    std::optional<QString> processorModel() const;
    std::optional<QString> hardwareModel() const;

    const QString rootDirectory_;
};

} // namespace pemroy
