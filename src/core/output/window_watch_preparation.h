#pragma once

#include "platform/interface/target_window.h"
#include "platform/interface/window_watch.h"
#include "platform/interface/workspace.h"
#include "platform/support/async/async_mutex.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace pemroy {

// A watch of the target window begun ahead of the paste it is to judge: the window's settled
// first picture is taken while the text is still being made (the speech recognised), so that
// the paste waits for no more than one picture of it before its key. Main thread only.
class WindowWatchPreparation {
public:
    // Begins watching the window now.
    static std::shared_ptr<WindowWatchPreparation> begin(Workspace& workspace, TargetWindow window);

    const TargetWindow& window() const { return window_; }
    // The watch, once it has begun; null where the window cannot be pictured. Given once.
    QCoro::Task<std::unique_ptr<WindowWatch>> take();

    explicit WindowWatchPreparation(TargetWindow window) : window_(std::move(window)) {}
    WindowWatchPreparation(const WindowWatchPreparation&) = delete;
    WindowWatchPreparation& operator=(const WindowWatchPreparation&) = delete;

private:
    static QCoro::Task<void> run(std::shared_ptr<WindowWatchPreparation> self,
                                 Workspace* workspace);

    const TargetWindow window_;
    // Held while the watch begins: whoever takes it waits for its turn.
    AsyncMutex beginning_;
    std::unique_ptr<WindowWatch> watch_;
};

} // namespace pemroy
