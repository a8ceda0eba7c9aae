#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

namespace pemroy {

// A folder of resources (the resource bundle itself, or one localisation folder inside it).
// Its string table is the union of the flat JSON objects (key -> text) of the folder's
// "*.json" files.
class Bundle {
public:
    using StringTable = QHash<QString, QString>;

    Bundle() = default;
    Bundle(QString path, std::shared_ptr<const StringTable> table);

    const QString& path() const { return path_; }
    // The text under key, or defaultValue when the table lacks it.
    QString localizedString(const QString& key, const QString& defaultValue) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

private:
    QString path_;
    std::shared_ptr<const StringTable> table_;
};

// The application's resource bundle: a folder (inside the program's compiled resources, or
// any directory a test names) holding the localisation folders "<id>.lproj" and other
// resources. String tables are parsed once per folder and kept.
class ResourceBundle {
public:
    explicit ResourceBundle(QString rootPath);

    const QString& rootPath() const { return rootPath_; }
    // The path of the resource "<name>.<type>" directly inside the bundle, when it exists.
    std::optional<QString> pathForResource(const QString& name, const QString& type) const;
    // The bundle itself, or a folder inside it, as a Bundle with its string table.
    Bundle root() const;
    Bundle open(const QString& folderPath) const;

    // Where the program's compiled-in bundle lives.
    static QString compiledRootPath();

private:
    QString rootPath_;
    mutable std::mutex mutex_;
    mutable QHash<QString, std::shared_ptr<const Bundle::StringTable>> tables_;
};

} // namespace pemroy
