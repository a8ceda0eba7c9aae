#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace pemroy::test {

// Tells who wrote to some files while it ran: this process and those it started (at any depth),
// or other programs of the machine (a user appending to a script of theirs, an editor saving in
// place). The kernel names the process of each write (fanotify, which takes root); whether it is
// one of this run's is read from its ancestry as the write or the open before it is reported,
// while it still runs. A writer that ended before either report was read (a shell that opened,
// wrote and ended within moments) cannot be told, and may have been the run's.
class FileWriterWatch {
public:
    // Starts watching the files in `folders`.
    explicit FileWriterWatch(const QStringList& folders);
    ~FileWriterWatch();
    FileWriterWatch(const FileWriterWatch&) = delete;
    FileWriterWatch& operator=(const FileWriterWatch&) = delete;

    // Watches `files` too (a link is followed to what it leads to).
    void watchFiles(const QStringList& files);

    // Empty while writers are told; else why they cannot be (and then nothing is dismissed).
    QString untold() const;

    // Takes in the writes reported so far and stops watching.
    void stop();

    // Whether every write to `file` since the start came from a program outside this run, and
    // there was one: what such a change shows is the machine's, not the run's. False wherever
    // a writer was not told (it ended before it could be, or the reports overflowed).
    bool writtenByOthersOnly(const QString& file) const;

private:
    struct Writers {
        bool run = false;
        bool others = false;
    };
    enum class Writer { run, other, unknown };

    bool mark(const QString& path, uint64_t what);
    void watch();
    void takeInReports();
    Writer writerOf(int processId);

    QString untold_;
    int reports_ = -1;
    int stopSignal_[2] = {-1, -1};
    std::thread reader_;
    mutable std::mutex mutex_;
    // By device and inode.
    std::map<std::pair<quint64, quint64>, Writers> written_;
    std::map<int, Writer> writers_;
};

} // namespace pemroy::test
