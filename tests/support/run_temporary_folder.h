#pragma once

#include <QByteArray>
#include <QString>

namespace pemroy::test {

// The temporary folder of one run of the test program: while it lives, TMPDIR names it, so
// every temporary file of the tests, of the programs they start and of the test program's runs
// inside it lands there, and all of it goes with the object. A test that left something behind
// (a folder it made unreadable, a process that was killed before it cleaned up) leaves it here,
// not in the system's temporary folder.
class RunTemporaryFolder {
public:
    // `name` starts the folder's name (the test program's).
    explicit RunTemporaryFolder(const QString& name);
    ~RunTemporaryFolder();
    RunTemporaryFolder(const RunTemporaryFolder&) = delete;
    RunTemporaryFolder& operator=(const RunTemporaryFolder&) = delete;

    QString path() const { return path_; }

    // Removes everything in `folder`, also what was made unreadable or unwritable.
    static bool removeAll(const QString& folder);

private:
    QString path_;
    QByteArray previous_;
    bool wasSet_ = false;
};

} // namespace pemroy::test
