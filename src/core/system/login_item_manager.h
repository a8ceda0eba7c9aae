#pragma once

#include "platform/support/logger.h"

namespace pemroy {

// Switches the application's start at login on or off. Keeps no state of its own: the
// registration lives in the system and is read on every call.
class LoginItemManager {
public:
    // Throws PlatformError, unchanged, when the system refuses to register or unregister.
    void setEnabled(bool enabled);

private:
    Logger log_{QStringLiteral("LoginItemManager")};
};

} // namespace pemroy
