#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace pemroy::test {

// The state of the files a test must leave alone, taken before it and again after it, so that
// what it changed is named. Only what the file system says of each entry is kept (no content):
// a write, a replacement, a change of rights or of a link's target all change it. What this
// process cannot write (a read-only file system) is not watched: a write there fails at the
// write.
class FileFootprint {
public:
    struct Places {
        // Folders whose entries, and what each link there leads to, must not be written in place:
        // the tools on the PATH, which a stand-in written through a link would replace. An entry
        // added, removed or replaced by a new file there is the machine's (a package manager puts
        // a new file in the old one's place), never a test's, which reaches them only by a link.
        QStringList kept;
        // Folders, with all they hold, that nothing is added to, removed from or written in:
        // the build folder the tests run in.
        QStringList closed;
        // Folders whose entries must keep their names, without what is below them.
        QStringList named;
    };

    // Whether the run wrote what a file watched in place now holds; false where its writers
    // were all other programs of the machine.
    using WrittenByRun = std::function<bool(const QString& path)>;

    static FileFootprint take(const Places& places);

    // Whether this process may write to the file system `path` lies on (what is read-only for
    // it is not watched).
    static bool writable(const QString& path);

    // The files watched in place (not what is below a closed folder).
    QStringList inPlacePaths() const;

    // A line per path that was added, removed or changed since `before`. A file watched in place
    // whose content alone changed counts where `writtenByRun` says so (or is not given); one whose
    // rights changed always does.
    QStringList changesSince(const FileFootprint& before,
                             const WrittenByRun& writtenByRun = {}) const;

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
        // Only a change in place counts (a write or a change of rights on the same file).
        bool inPlaceOnly = false;
    };
    enum class Watch { inPlace, whole, nameOnly };

    void addKept(const QString& folder);
    void addClosed(const QString& folder);
    void addNamed(const QString& folder);
    void add(const QString& path, Watch watch);
    static QString changeOf(const QString& path, const Entry& before, const Entry* now,
                            const WrittenByRun& writtenByRun);

    std::map<QString, Entry> entries_;
};

} // namespace pemroy::test
