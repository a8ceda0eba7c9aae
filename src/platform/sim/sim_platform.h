#pragma once

#include "platform/interface/platform.h"

namespace pemroy {

// A platform of simulated backends for tests and headless runs. settingsPath is the INI file
// of the user defaults (empty: in memory only); the log stays in memory. dataDirectory is the
// program's data folder; empty gives a folder of its own under the system's temporary folder,
// which exists only once something is written there, so that nothing simulated ever reaches
// the user's real data.
std::unique_ptr<Platform> makeSimPlatform(const QString& settingsPath = {},
                                          const QString& dataDirectory = {});

} // namespace pemroy
