#pragma once

#include "platform/interface/updater.h"

namespace pemroy {

// An updater whose answers a test scripts. By default it can check and finds the running
// version current.
class SimUpdater : public Updater {
public:
    bool canCheckForUpdates() const override { return canCheck_; }
    QCoro::Task<UpdateCheckResult> checkForUpdates() override;

    void setCanCheck(bool canCheck) { canCheck_ = canCheck; }
    void setResult(UpdateCheckResult result) { result_ = std::move(result); }
    int checkCalls() const { return checkCalls_; }

private:
    bool canCheck_ = true;
    UpdateCheckResult result_{
        UpdateCheckResult::Outcome::upToDate, QStringLiteral("0.0.0"), {}, {}};
    int checkCalls_ = 0;
};

} // namespace pemroy
