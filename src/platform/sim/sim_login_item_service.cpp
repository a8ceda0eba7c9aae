/*
 * Each change counts the attempt first and throws a scripted error before it touches the status,
 * so a failed call shows up only in its counter.
 */
#include "platform/sim/sim_login_item_service.h"

#include "platform/support/platform_error.h"

namespace pemroy {

void SimLoginItemService::registerItem() {
    ++registerCalls_;
    if (registerError_) {
        throw PlatformError(*registerError_);
    }
    status_ = LoginItemStatus::enabled;
}

void SimLoginItemService::unregisterItem() {
    ++unregisterCalls_;
    if (unregisterError_) {
        throw PlatformError(*unregisterError_);
    }
    status_ = LoginItemStatus::notRegistered;
}

} // namespace pemroy
