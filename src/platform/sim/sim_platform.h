#pragma once

#include "platform/interface/platform.h"

namespace pemroy {

// A platform of simulated backends for tests and headless runs. settingsPath is the INI file
// of the user defaults (empty: in memory only); the log stays in memory.
std::unique_ptr<Platform> makeSimPlatform(const QString& settingsPath = {});

} // namespace pemroy
