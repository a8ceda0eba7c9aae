#pragma once

namespace pemroy {

// The state of the application's start at login. The integer raw values are the ones logged:
// 0 notRegistered, 1 enabled, 2 requiresApproval, 3 notFound.
enum class LoginItemStatus : int {
    notRegistered = 0,
    enabled = 1,
    requiresApproval = 2,
    notFound = 3,
};

// Starting the application itself when the user logs in. The registration lives in the
// system, not in this object.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    // Both throw PlatformError when the system refuses.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

} // namespace pemroy
