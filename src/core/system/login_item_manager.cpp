/*
 * Turns login start on or off by comparing the wish with the status the service reports, so that
 * it acts only when needed. The status is read again after each change, so the log shows the
 * outcome.
 */
#include "core/system/login_item_manager.h"

namespace pemroy {
namespace {

long rawValue(LoginItemStatus status) {
    return static_cast<long>(status);
}

} // namespace

LoginItemManager::LoginItemManager(LoginItemService& service) : service_(service) {}

void LoginItemManager::setEnabled(bool enabled) {
    const LoginItemStatus status = service_.status();
    if (enabled) {
        if (status == LoginItemStatus::enabled) {
            return;
        }
        service_.registerItem();
        log_.info(QStringLiteral("login item registered (status raw=%{public}ld)"),
                  rawValue(service_.status()));
        return;
    }
    // An item still waiting for approval is unregistered too; in other states there is nothing to
    // do.
    if (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval) {
        service_.unregisterItem();
        log_.info(QStringLiteral("login item unregistered (status raw=%{public}ld)"),
                  rawValue(service_.status()));
    }
}

} // namespace pemroy
