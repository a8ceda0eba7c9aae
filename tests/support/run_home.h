#pragma once

#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <array>

namespace pemroy::test {

// The home of one run of the test program, while it lives: HOME names a folder of the run's own
// (inside its temporary folder), and the XDG folders that would lead elsewhere are unset, so
// that what the tests and the programs they start keep in the user's home (a sound server's
// cookie, a browser's profile, a toolkit's recent files) stays out of the real one.
class RunHome {
public:
    explicit RunHome(const QString& folder)
        : created_(QDir().mkpath(folder)), home_("HOME", QFile::encodeName(folder)) {}

    bool isReady() const { return created_; }

private:
    bool created_;
    ScopedEnvironment home_;
    std::array<ScopedEnvironment, 4> xdg_{
        ScopedEnvironment("XDG_CONFIG_HOME"), ScopedEnvironment("XDG_DATA_HOME"),
        ScopedEnvironment("XDG_CACHE_HOME"), ScopedEnvironment("XDG_STATE_HOME")};
};

} // namespace pemroy::test
