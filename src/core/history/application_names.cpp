/*
 * Finds the display name of an application from its desktop entry and remembers the answer. A
 * request goes to the cache first, then through the folders in order, and falls back to the
 * identifier itself.
 */
#include "core/history/application_names.h"

#include "platform/support/desktop_entry.h"

#include <QDir>
#include <QFile>

namespace pemroy {
namespace {

// Desktop entries are small; anything larger is not one worth reading.
constexpr qint64 kLargestEntryBytes = 256 * 1024;

// The unlocalised "Name" of the [Desktop Entry] group, or an empty text.
QString desktopEntryName(const QString& path) {
    QFile file(path);
    // An entry of exactly 256 KiB is still read. One that is larger or cannot be opened counts as
    // having no name.
    if (file.size() > kLargestEntryBytes || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return desktopEntryKeys(QString::fromUtf8(file.readAll())).value(QStringLiteral("Name"));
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
    // Fallbacks are cached as well, so an entry installed later is not noticed by this object.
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
        // The first folder holding the file decides: if its entry gives no name, later folders are
        // not tried.
        return name.isEmpty() ? applicationId : name;
    }
    return applicationId;
}

} // namespace pemroy
