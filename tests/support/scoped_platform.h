#pragma once

#include "support/sim_backends.h"

#include <QTemporaryDir>

namespace pemroy::test {

// Installs a fresh simulated platform for one test (its defaults in a temporary INI file, its
// data directory a temporary folder) and puts the previous one back afterwards.
class ScopedPlatform {
public:
    ScopedPlatform()
        : previous_(installPlatform(makeSimPlatform(settingsPath(), dataDirectory()))) {}
    ~ScopedPlatform() { installPlatform(std::move(previous_)); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

    Platform& operator*() const { return platform(); }
    Platform* operator->() const { return &platform(); }
    QString settingsPath() const { return dir_.filePath(QStringLiteral("defaults.ini")); }
    QString directory() const { return dir_.path(); }
    QString dataDirectory() const { return dir_.filePath(QStringLiteral("data")); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<Platform> previous_;
};

} // namespace pemroy::test
