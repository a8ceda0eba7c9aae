#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace pemroy::test {

// The state of the files a test must leave alone, taken before it and again after it, so that
// what it changed is named. Only what the file system says of each entry is kept (no content):
// a write, a replacement, a change of rights or of a link's target all change it.
class FileFootprint {
public:
    struct Places {
        // Folders whose every entry, and what each link there leads to, must stay as it was:
        // the tools on the PATH, which a stand-in written through a link would replace.
        QStringList kept;
        // Folders, with all they hold, that nothing is added to, removed from or written in:
        // the build folder the tests run in.
        QStringList closed;
        // Names (wildcards) in the closed folders that are not watched: what CTest itself keeps
        // there.
        QStringList unwatched;
        // Folders whose entries must keep their names, without what is below them.
        QStringList named;
    };

    static FileFootprint take(const Places& places);

    // A line per path that was added, removed or changed since `before`.
    QStringList changesSince(const FileFootprint& before) const;

private:
    struct Entry {
        bool operator==(const Entry&) const = default;
        QString kind;
        quint64 device = 0;
        quint64 inode = 0;
        quint32 mode = 0;
        qint64 size = 0;
        qint64 modified_ns = 0;
        qint64 changed_ns = 0;
        QString target; // of a link
    };

    void addKept(const QString& folder);
    void addClosed(const QString& folder, const QStringList& unwatched);
    void addNamed(const QString& folder);
    void add(const QString& path, bool nameOnly);

    std::map<QString, Entry> entries_;
};

} // namespace pemroy::test
