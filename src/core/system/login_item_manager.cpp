#include "core/system/login_item_manager.h"

#include "platform/interface/platform.h"

namespace pemroy {
namespace {

long rawValue(LoginItemStatus status) {
    return static_cast<long>(status);
}

} // namespace

void LoginItemManager::setEnabled(bool enabled) {
    LoginItemService& service = *platform().loginItem;
    const LoginItemStatus status = service.status();
    if (enabled) {
        if (status == LoginItemStatus::enabled) {
            return;
        }
        service.registerItem();
        log_.info(QStringLiteral("login item registered (status raw=%{public}ld)"),
                  rawValue(service.status()));
        return;
    }
    if (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval) {
        service.unregisterItem();
        log_.info(QStringLiteral("login item unregistered (status raw=%{public}ld)"),
                  rawValue(service.status()));
    }
}

} // namespace pemroy
