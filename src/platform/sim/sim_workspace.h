#pragma once

#include "platform/interface/workspace.h"
#include "platform/sim/sim_desktop.h"

#include <functional>
#include <memory>

namespace pemroy {

// The applications of a simulated desktop. Activating an application that accepts it brings
// it to the front at once.
class SimWorkspace : public Workspace {
public:
    explicit SimWorkspace(std::shared_ptr<SimDesktop> desktop);

    qint64 currentProcessId() override { return currentProcessId_; }
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(qint64 processId) override;
    bool unhide(qint64 processId) override;
    bool activate(qint64 processId) override;
    bool activeWindowOwnsPrimarySelection() override {
        return desktop_->frontmost() != nullptr && activeWindowOwnsPrimarySelection_;
    }

    std::optional<TargetWindow> focusedWindow() override { return desktop_->focusedWindow(); }
    bool hasKeyboardFocus(const TargetWindow& window) override;
    // Watches the window of the application it belongs to, when it has a picture
    // (SimApplication::window); each look and each picture taken anew counts in lookCount().
    QCoro::Task<std::unique_ptr<WindowWatch>> watchWindow(TargetWindow window) override;
    // Runs as a watch begins and as it takes its picture anew: what the user does while the
    // window is pictured (switching to another window, say).
    void setWhilePictured(std::function<void()> action) { *whilePictured_ = std::move(action); }
    int lookCount() const { return *lookCount_; }
    // How many watches were begun.
    int watchCount() const { return watchCount_; }
    // Watches the application in front as SimApplication::handledEvents and showsNewWindow say.
    std::unique_ptr<PasteTargetWatch> watchPasteTarget() override;

    // This process's id as the workspace reports it; the real one by default.
    void setCurrentProcessId(qint64 processId) { currentProcessId_ = processId; }
    // Whether the application in front owns the primary selection (by default it does);
    // false stands for a selection made last in another application.
    void setActiveWindowOwnsPrimarySelection(bool owns) {
        activeWindowOwnsPrimarySelection_ = owns;
    }

private:
    std::shared_ptr<SimDesktop> desktop_;
    qint64 currentProcessId_;
    bool activeWindowOwnsPrimarySelection_ = true;
    std::shared_ptr<int> lookCount_ = std::make_shared<int>(0);
    int watchCount_ = 0;
    std::shared_ptr<std::function<void()>> whilePictured_ =
        std::make_shared<std::function<void()>>();
};

} // namespace pemroy
