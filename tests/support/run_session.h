#pragma once

#include "support/scoped_environment.h"

#include <array>

namespace pemroy::test {

// The run of the test program reaches none of the servers of the session it was started from:
// no display, no session or accessibility bus, no sound server, no runtime folder (where a
// session keeps the sockets of its buses and sound server). Tests start private ones; a program
// started without them finds none, as under CI, instead of the user's desktop, whose sound server
// owns the names on the session bus that a private one claims, and whose windows a program
// started by mistake would open on.
class RunSession {
private:
    std::array<ScopedEnvironment, 8> unset_{ScopedEnvironment("DISPLAY"),
                                            ScopedEnvironment("WAYLAND_DISPLAY"),
                                            ScopedEnvironment("XAUTHORITY"),
                                            ScopedEnvironment("DBUS_SESSION_BUS_ADDRESS"),
                                            ScopedEnvironment("AT_SPI_BUS_ADDRESS"),
                                            ScopedEnvironment("PULSE_SERVER"),
                                            ScopedEnvironment("XDG_RUNTIME_DIR"),
                                            ScopedEnvironment("SESSION_MANAGER")};
};

} // namespace pemroy::test
