#include "core/settings/vocabulary_application_reader.h"

#include "core/settings/vocabulary_file_reader.h"
#include "platform/support/desktop_entry.h"

#include <QDir>
#include <QFileInfo>

namespace pemroy {
namespace {

const QString kSuffix = QStringLiteral(".desktop");
// Desktop entries are small; a larger file is not one.
constexpr qint64 kLargestEntry_bytes = 256 * 1024;

// The path relative to `folder` when it lies below it.
std::optional<QString> relativeBelow(const QString& path, const QString& folder) {
    const QString prefix = QDir::cleanPath(folder) + QLatin1Char('/');
    if (!path.startsWith(prefix)) {
        return std::nullopt;
    }
    return path.mid(prefix.size());
}

} // namespace

VocabularyApplicationReader::VocabularyApplicationReader(QStringList applicationDirectories)
    : applicationDirectories_(std::move(applicationDirectories)) {}

std::optional<VocabularyApplication> VocabularyApplicationReader::read(const QString& path) const {
    const QString cleanPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!cleanPath.endsWith(kSuffix) || QFileInfo(cleanPath).fileName() == kSuffix) {
        return std::nullopt;
    }
    QString text;
    try {
        text = QString::fromUtf8(
            VocabularyFileReader::readRegularFile(cleanPath, kLargestEntry_bytes));
    } catch (const VocabularyFileReader::Refused&) {
        return std::nullopt;
    }
    if (!text.contains(kDesktopEntryGroup)) {
        return std::nullopt; // no desktop entry
    }
    const QString name = desktopEntryKeys(text).value(QStringLiteral("Name"));
    const QString fileName = QFileInfo(cleanPath).fileName();
    const QString baseName = fileName.left(fileName.size() - kSuffix.size());
    return VocabularyApplication{desktopFileId(cleanPath), name.isEmpty() ? baseName : name};
}

QString VocabularyApplicationReader::desktopFileId(const QString& cleanPath) const {
    std::optional<QString> relative;
    for (const QString& folder : applicationDirectories_) {
        relative = relativeBelow(cleanPath, folder);
        if (relative) {
            break;
        }
    }
    if (!relative) {
        // A file outside the known folders is still named by its place below an
        // "applications" folder, as the desktop names it wherever its data folder is.
        const qsizetype at = cleanPath.lastIndexOf(QStringLiteral("/applications/"));
        relative = at >= 0 ? cleanPath.mid(at + 14) : QFileInfo(cleanPath).fileName();
    }
    return relative->left(relative->size() - kSuffix.size())
        .replace(QLatin1Char('/'), QLatin1Char('-'));
}

} // namespace pemroy
