#pragma once

#include <QString>

namespace pemroy {

// Facts fixed when the program is built.
class BuildConfiguration {
public:
    BuildConfiguration() = delete;

    // The program's version, "major.minor.patch".
    static QString applicationVersion();
    // The address of the appcast feed that announces new versions; empty when the build has
    // none, and then the program cannot check for updates.
    static QString updateFeedUrl();
};

} // namespace pemroy
