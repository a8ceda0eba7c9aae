/*
 * Counts each check and answers with the scripted result without suspending.
 */
#include "platform/sim/sim_updater.h"

namespace pemroy {

QCoro::Task<UpdateCheckResult> SimUpdater::checkForUpdates() {
    ++checkCalls_;
    co_return result_;
}

} // namespace pemroy
