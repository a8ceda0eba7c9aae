#pragma once

#include <QString>

namespace pemroy {

// The recogniser's dictionary and the vocabulary's word lists were once written as files in
// the temporary folder; a run that was killed, or lost its X server, left them there (about
// 2 MB each). They are in memory now, so whatever of them is still in that folder belongs to
// no run: only one instance runs per user, and this one holds the lock.
class EarlierTemporaryFiles {
public:
    // Removes the user's own regular files of those names from `folder` (links and other
    // users' files stay) and returns how many went.
    static int removeFrom(const QString& folder);
};

} // namespace pemroy
