#pragma once

#include <QByteArray>
#include <QString>

namespace pemroy {

// A file held in memory only, for a library that reads its input from a path: nothing on a
// disk, so nothing that a cleaner of temporary folders could remove while the program uses
// it, and nothing left behind however the process ends (the system frees it with the last
// descriptor). Its path opens it for reading in this process only, as often as wanted, each
// time from its start, as long as the object lives. Any thread.
class MemoryFile {
public:
    // Holds `text`; `name` says what it is (shown in the process's list of open files).
    // Throws PlatformError naming the file and the system's reason when it cannot be made.
    MemoryFile(const QString& name, const QByteArray& text);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    QString path() const;

private:
    int descriptor_ = -1;
};

} // namespace pemroy
