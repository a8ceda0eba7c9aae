#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// An application the vocabulary can have a list for.
struct VocabularyApplication {
    // The desktop-file id, the identifier the desktop reports for the running program.
    QString bundleIdentifier;
    QString name;

    bool operator==(const VocabularyApplication&) const = default;
};

// Reads the application a desktop entry file (".desktop") describes. Its identifier is the
// desktop-file id: the file's path below the applications folder it lies in, "/" written as
// "-", without ".desktop"; its name is the entry's Name, else the file's name without
// ".desktop".
class VocabularyApplicationReader {
public:
    // The folders that hold desktop entries, most important first (the XDG applications
    // folders).
    explicit VocabularyApplicationReader(QStringList applicationDirectories);

    const QStringList& applicationDirectories() const { return applicationDirectories_; }

    // None when the file cannot be read or is no desktop entry.
    std::optional<VocabularyApplication> read(const QString& path) const;

private:
    QString desktopFileId(const QString& cleanPath) const;

    QStringList applicationDirectories_;
};

} // namespace pemroy
