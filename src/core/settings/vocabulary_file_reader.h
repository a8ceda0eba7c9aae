#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace pemroy {

// Reads files the user picked, refusing what is not worth reading: anything but a regular file
// (a folder, a pipe, a device, a link to one) and a file beyond a size limit. Opening never
// waits on a pipe, and the size is checked on the opened file, so a file swapped for something
// else after it was chosen is refused as well. Safe on any thread.
class VocabularyFileReader {
public:
    class Refused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    VocabularyFileReader() = delete;

    // The whole file. Throws Refused when it cannot be opened, is not a regular file, or holds
    // more than maximumSize_bytes (also when it grows past that while it is read).
    static QByteArray readRegularFile(const QString& path, qint64 maximumSize_bytes);
};

} // namespace pemroy
