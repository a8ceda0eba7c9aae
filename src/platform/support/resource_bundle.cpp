/*
 * Serves resource paths and localised text from a folder tree, parsing a folder's string table the
 * first time that folder is opened. ResourceBundle::open caches the table under its mutex and
 * shares it with each Bundle by pointer; the table is const once built, so lookups need no lock.
 * Later changes to the files go unseen, since nothing drops a cached table.
 */
#include "platform/support/resource_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace pemroy {
namespace {

Bundle::StringTable loadStringTable(const QString& folderPath) {
    Bundle::StringTable table;
    const QDir dir(folderPath);
    // Name order settles duplicate keys: when a.json and b.json both define one, b.json is
    // inserted last and its text wins.
    const QStringList files = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // A file that does not parse, or whose top level is not an object, yields an empty object
        // here and adds nothing.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString()) {
                table.insert(it.key(), it.value().toString());
            }
        }
    }
    return table;
}

} // namespace

Bundle::Bundle(QString path, std::shared_ptr<const StringTable> table)
    : path_(std::move(path)), table_(std::move(table)) {}

QString Bundle::localizedString(const QString& key, const QString& defaultValue) const {
    // A default-constructed Bundle has no table, so every key gives the default.
    if (table_) {
        if (auto it = table_->constFind(key); it != table_->cend()) {
            return *it;
        }
    }
    return defaultValue;
}

bool Bundle::contains(const QString& key) const {
    return table_ && table_->contains(key);
}

QStringList Bundle::keys() const {
    return table_ ? table_->keys() : QStringList();
}

ResourceBundle::ResourceBundle(QString rootPath) : rootPath_(std::move(rootPath)) {}

std::optional<QString> ResourceBundle::pathForResource(const QString& name,
                                                       const QString& type) const {
    const QString path = QDir(rootPath_).filePath(name + QLatin1Char('.') + type);
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return path;
}

Bundle ResourceBundle::root() const {
    return open(rootPath_);
}

Bundle ResourceBundle::open(const QString& folderPath) const {
    std::lock_guard lock(mutex_);
    auto it = tables_.find(folderPath);
    if (it == tables_.end()) {
        it = tables_.insert(
            folderPath, std::make_shared<const Bundle::StringTable>(loadStringTable(folderPath)));
    }
    return Bundle(folderPath, *it);
}

QString ResourceBundle::compiledRootPath() {
    return QStringLiteral(":" PEMROY_RESOURCE_PREFIX);
}

} // namespace pemroy
