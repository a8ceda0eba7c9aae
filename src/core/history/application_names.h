#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace pemroy {

// The names of applications by the identifier the history stores for them (the desktop-file
// id, e.g. "org.gnome.TextEditor"), read from the "Name" of their desktop entry files in the
// given folders, the first folder first. Each identifier is looked up once. An identifier that
// could reach outside the folders (holding "/" or starting with ".") or that no file names is
// shown as it is. Main thread only.
class ApplicationNames {
public:
    explicit ApplicationNames(QStringList applicationDirectories);

    QString name(const QString& applicationId) const;

private:
    QString lookUp(const QString& applicationId) const;

    QStringList applicationDirectories_;
    mutable QHash<QString, QString> cache_;
};

} // namespace pemroy
