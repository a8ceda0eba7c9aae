/*
 * Starts a window watch in a detached coroutine and hands it to a later caller. The mutex orders
 * the two: begin() returns with the lock already held by run(), so take() resumes only once the
 * watch, or null, is stored.
 */
#include "core/output/window_watch_preparation.h"

#include "platform/support/async/main_thread.h"

#include <utility>

namespace pemroy {

std::shared_ptr<WindowWatchPreparation> WindowWatchPreparation::begin(Workspace& workspace,
                                                                      TargetWindow window) {
    auto preparation = std::make_shared<WindowWatchPreparation>(std::move(window));
    // Runs at once up to its first suspension, holding the turn from here on.
    detach(run(preparation, &workspace));
    return preparation;
}

QCoro::Task<void> WindowWatchPreparation::run(std::shared_ptr<WindowWatchPreparation> self,
                                              Workspace* workspace) {
    // self keeps the preparation alive until the watch is stored, but workspace is a plain pointer
    // and must outlive that wait.
    const AsyncMutex::Guard turn = co_await self->beginning_.lock();
    self->watch_ = co_await workspace->watchWindow(self->window_);
}

QCoro::Task<std::unique_ptr<WindowWatch>> WindowWatchPreparation::take() {
    const AsyncMutex::Guard turn = co_await beginning_.lock();
    // Leaves null behind, so a second take() gets null.
    co_return std::exchange(watch_, nullptr);
}

} // namespace pemroy
