#pragma once

#include <QString>
#include <QStringList>

namespace pemroy::test {

// Keeps a run of the test program, and every process it starts, from writing to the machine:
// the run moves into a mount namespace of its own (as root, or else inside a user namespace of
// its own, where the user keeps their identity) in which every file system is read-only, so that
// a write outside the run's own places fails at the write ("Read-only file system") instead of
// replacing a tool or filling the build folder. The run's own places are a /tmp and a /dev/shm of
// its own (in memory, gone with the last of its processes), which then hold its temporary files
// (TMPDIR), and the folders named writable. An X server, which insists on /tmp for its socket and
// lock, gets it there. What the run needs from the machine's /tmp (its program, working folder,
// PATH, sources, when they lie there) stays visible there, read-only.
//
// Must be entered before the process starts a thread.
class WriteConfinement {
public:
    struct Places {
        // Paths the run reads: a path inside the machine's /tmp keeps its entry of /tmp visible,
        // read-only.
        QStringList shown;
        // Folders that stay writable (where pictures for a person are kept).
        QStringList writable;
    };

    // Enters the confinement; an empty string when the run is confined, else why it is not (and
    // then nothing has changed for the run).
    static QString enter(const Places& places);

    // The places every run shows: its program's folder, its working folder and its PATH.
    static QStringList placesOfThisProcess();
};

} // namespace pemroy::test
