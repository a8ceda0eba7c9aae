#pragma once

#include "platform/interface/platform.h"

namespace pemroy {

// The real backends of a Linux desktop session; settings and logs in the XDG locations.
std::unique_ptr<Platform> makeLinuxPlatform();

} // namespace pemroy
