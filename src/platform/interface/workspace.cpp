/*
 * Begins a watch on the window that has the focus now; the result is null without one.
 */
#include "platform/interface/workspace.h"

namespace pemroy {

QCoro::Task<std::unique_ptr<WindowWatch>> Workspace::watchFocusedWindow() {
    const std::optional<TargetWindow> window = focusedWindow();
    if (!window) {
        co_return std::unique_ptr<WindowWatch>();
    }
    co_return co_await watchWindow(*window);
}

} // namespace pemroy
