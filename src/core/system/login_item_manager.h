#pragma once

#include "platform/interface/login_item_service.h"
#include "platform/support/logger.h"

namespace pemroy {

// Switches the application's start at login on or off. Keeps no state of its own: the
// registration lives in the system and is read on every call.
class LoginItemManager {
public:
    explicit LoginItemManager(LoginItemService& service);

    // Throws PlatformError, unchanged, when the system refuses to register or unregister.
    void setEnabled(bool enabled);

private:
    LoginItemService& service_;
    Logger log_{QStringLiteral("LoginItemManager")};
};

} // namespace pemroy
