#pragma once

#include "platform/interface/login_item_service.h"

#include <QString>

#include <optional>

namespace pemroy {

// A login item kept in memory. Registering enables it and unregistering removes it, unless
// a test scripted a failure, which is thrown as a PlatformError and leaves the status alone.
class SimLoginItemService : public LoginItemService {
public:
    LoginItemStatus status() const override { return status_; }
    void registerItem() override;
    void unregisterItem() override;

    void setStatus(LoginItemStatus status) { status_ = status; }
    void setRegisterError(std::optional<QString> message) { registerError_ = std::move(message); }
    void setUnregisterError(std::optional<QString> message) {
        unregisterError_ = std::move(message);
    }
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }

private:
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    std::optional<QString> registerError_;
    std::optional<QString> unregisterError_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
};

} // namespace pemroy
