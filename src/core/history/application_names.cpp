#include "core/history/application_names.h"

#include <QDir>
#include <QFile>

namespace pemroy {
namespace {

// Desktop entries are small; anything larger is not one worth reading.
constexpr qint64 kLargestEntryBytes = 256 * 1024;

// The unlocalised "Name" of the [Desktop Entry] group, or an empty text.
QString desktopEntryName(const QString& path) {
    QFile file(path);
    if (file.size() > kLargestEntryBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    bool inEntryGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup || !line.startsWith(QLatin1String("Name"))) {
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0 && line.left(equals).trimmed() == QLatin1String("Name")) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return {};
}

} // namespace

ApplicationNames::ApplicationNames(QStringList applicationDirectories)
    : applicationDirectories_(std::move(applicationDirectories)) {}

QString ApplicationNames::name(const QString& applicationId) const {
    const auto cached = cache_.constFind(applicationId);
    if (cached != cache_.constEnd()) {
        return *cached;
    }
    const QString found = lookUp(applicationId);
    cache_.insert(applicationId, found);
    return found;
}

QString ApplicationNames::lookUp(const QString& applicationId) const {
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')) ||
        applicationId.startsWith(QLatin1Char('.'))) {
        return applicationId;
    }
    for (const QString& directory : applicationDirectories_) {
        const QString path = QDir(directory).filePath(applicationId + QStringLiteral(".desktop"));
        if (!QFile::exists(path)) {
            continue;
        }
        const QString name = desktopEntryName(path);
        return name.isEmpty() ? applicationId : name;
    }
    return applicationId;
}

} // namespace pemroy
