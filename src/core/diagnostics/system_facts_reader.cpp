/*
 * Reads the system's name, kernel, processor and hardware model from small text files below a root
 * directory. readHead() takes a bounded piece of a file, cleanedValue() turns a value into one
 * short line, and a processor or hardware value left blank counts as absent. With a root other
 * than "/", QSysInfo is not asked, so the running machine's name and kernel do not mix into
 * another tree's facts. The keyboard check looks at the environment instead and ignores the root.
 */
#include "core/diagnostics/system_facts_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QSysInfo>

namespace pemroy {
namespace {

// Enough for any real os-release or DMI file, and for the first processor's entry of
// /proc/cpuinfo on machines with hundreds of cores.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// A missing or unreadable file gives none, while an empty one gives empty bytes. A file past the
// limit is cut, perhaps in the middle of a line.
std::optional<QByteArray> readHead(const QString& path) {
    QFile file(path);
    // Only regular files: a FIFO or a device planted in a fixture must not block or flood.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.read(kMaxFileBytes);
}

QString unquoted(const QString& value) {
    if (value.size() >= 2 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front()) {
        return value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

SystemFactsReader::SystemFactsReader(QString rootDirectory)
    : rootDirectory_(std::move(rootDirectory)) {}

DiagnosticsInfo::SystemInfo SystemFactsReader::systemInfo() const {
    // The order must follow the fields of SystemInfo: the last two share a type, so swapping them
    // would still compile.
    return {osVersionString(), processorModel(), hardwareModel()};
}

bool SystemFactsReader::keyboardEventsAvailable() const {
    // False both when DISPLAY is unset and when it is empty; no connection to a display is tried.
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

QString SystemFactsReader::cleanedValue(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    const QByteArray kept = zero < 0 ? bytes : bytes.left(zero);
    QString text = QString::fromUtf8(kept);
    // Control characters become spaces so that the value stays on one line of the report;
    // simplified() then collapses the runs, and "A\t\tB\n" becomes "A B".
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            c = QLatin1Char(' ');
        }
    }
    text = text.simplified();
    if (text.size() > kMaxValueLength) {
        text.truncate(kMaxValueLength);
        // Never leave half of a surrogate pair at the cut.
        if (!text.isEmpty() && text.back().isHighSurrogate()) {
            text.chop(1);
        }
    }
    return text;
}

QString SystemFactsReader::pathOf(const QString& relativePath) const {
    // The path must not begin with a slash: filePath() returns an absolute path unchanged, which
    // would bypass the root.
    return QDir(rootDirectory_).filePath(relativePath);
}

std::optional<QString> SystemFactsReader::fileValue(const QString& relativePath) const {
    const std::optional<QByteArray> bytes = readHead(pathOf(relativePath));
    if (!bytes) {
        return std::nullopt;
    }
    const QString value = cleanedValue(*bytes);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

QString SystemFactsReader::osVersionString() const {
    const bool realRoot = QDir(rootDirectory_).canonicalPath() == QStringLiteral("/");
    QString name = osReleaseName().value_or(QString());
    if (name.isEmpty()) {
        name = realRoot ? cleanedValue(QSysInfo::prettyProductName().toUtf8())
                        : QStringLiteral("Linux");
    }
    std::optional<QString> kernel = fileValue(QStringLiteral("proc/sys/kernel/osrelease"));
    if (!kernel && realRoot) {
        kernel = cleanedValue(QSysInfo::kernelVersion().toUtf8());
    }
    if (!kernel || kernel->isEmpty()) {
        return name;
    }
    return name + QStringLiteral(" (kernel ") + *kernel + QLatin1Char(')');
}

std::optional<QString> SystemFactsReader::osReleaseName() const {
    for (const QString& relativePath :
         {QStringLiteral("etc/os-release"), QStringLiteral("usr/lib/os-release")}) {
        const std::optional<QByteArray> bytes = readHead(pathOf(relativePath));
        if (!bytes) {
            continue;
        }
        QString name;
        QString version;
        for (const QByteArray& line : bytes->split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals < 0) {
                continue;
            }
            const QByteArray key = line.left(equals).trimmed();
            // Trimming comes first so that the quotes stand at the ends when unquoted() looks for
            // them; blanks just inside them go in the cleaning.
            const QString value =
                cleanedValue(unquoted(QString::fromUtf8(line.mid(equals + 1).trimmed())).toUtf8());
            // A filled PRETTY_NAME wins wherever it stands in the file. Without one, NAME="Foo"
            // and VERSION="12" give "Foo 12".
            if (key == "PRETTY_NAME" && !value.isEmpty()) {
                return value;
            }
            if (key == "NAME") {
                name = value;
            } else if (key == "VERSION") {
                version = value;
            }
        }
        const QString joined = (name + QLatin1Char(' ') + version).simplified();
        if (!joined.isEmpty()) {
            return joined;
        }
    }
    return std::nullopt;
}

std::optional<QString> SystemFactsReader::processorModel() const {
    const std::optional<QByteArray> bytes = readHead(pathOf(QStringLiteral("proc/cpuinfo")));
    if (!bytes) {
        return std::nullopt;
    }
    for (const QByteArray& line : bytes->split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // The trim removes the padding between key and colon. The first "model name" line decides,
        // even when its value is blank.
        if (colon < 0 || line.left(colon).trimmed() != "model name") {
            continue;
        }
        const QString value = cleanedValue(line.mid(colon + 1));
        return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    }
    return std::nullopt;
}

std::optional<QString> SystemFactsReader::hardwareModel() const {
    const std::optional<QString> vendor = fileValue(QStringLiteral("sys/class/dmi/id/sys_vendor"));
    const std::optional<QString> product =
        fileValue(QStringLiteral("sys/class/dmi/id/product_name"));
    if (!vendor && !product) {
        return std::nullopt;
    }
    // Either part may be missing: simplified() drops the joining space, so a lone product "X1"
    // gives "X1".
    return (vendor.value_or(QString()) + QLatin1Char(' ') + product.value_or(QString()))
        .simplified();
}

} // namespace pemroy
