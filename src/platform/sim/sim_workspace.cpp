/*
 * Answers questions about applications and windows from a shared simulated desktop, and counts
 * what is asked of it. An application is looked up by process id, by window id or as the one in
 * front, and a miss gives an empty result or false. Window watches share the look counter and the
 * picture action with the workspace, so an action set later also reaches watches already begun.
 */
#include "platform/sim/sim_workspace.h"

#include "platform/sim/sim_window_watch.h"

#include <QCoreApplication>

namespace pemroy {

SimWorkspace::SimWorkspace(std::shared_ptr<SimDesktop> desktop)
    : desktop_(std::move(desktop)), currentProcessId_(QCoreApplication::applicationPid()) {}

std::optional<RunningApplication> SimWorkspace::frontmostApplication() {
    const SimApplicationRef front = desktop_->frontmost();
    return front ? std::optional(front->identity) : std::nullopt;
}

std::optional<RunningApplication> SimWorkspace::runningApplication(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    return application ? std::optional(application->identity) : std::nullopt;
}

bool SimWorkspace::unhide(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    if (!application) {
        return false;
    }
    // Only the count changes; the result says whether the process was found.
    ++application->unhideCount;
    return true;
}

bool SimWorkspace::activate(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    if (!application) {
        return false;
    }
    // Counted before the refusal below, so a refused attempt is recorded although the front
    // application stays as it was.
    ++application->activationCount;
    if (!application->acceptsActivation) {
        return false;
    }
    desktop_->setFrontmost(processId);
    return true;
}

bool SimWorkspace::hasKeyboardFocus(const TargetWindow& window) {
    return desktop_->hasKeyboardFocus(window);
}

QCoro::Task<std::unique_ptr<WindowWatch>> SimWorkspace::watchWindow(TargetWindow window) {
    ++watchCount_;
    // Runs before the search, so the first picture shows the desktop as the action left it; the
    // watch is counted even when no window is found.
    if (*whilePictured_) {
        (*whilePictured_)();
    }
    for (const SimApplicationRef& application : desktop_->applications()) {
        if (application->windowId == window.window && application->window) {
            co_return std::make_unique<SimWindowWatch>(desktop_, application, *application->window,
                                                       lookCount_, whilePictured_);
        }
    }
    co_return std::unique_ptr<WindowWatch>();
}

namespace {

// Reads the application's scripted values at each question, so they may change after the watch
// began. An empty answer means that ask() was not called, the application is gone or no answer is
// scripted.
class SimPasteTargetWatch : public PasteTargetWatch {
public:
    explicit SimPasteTargetWatch(std::weak_ptr<SimApplication> application)
        : application_(std::move(application)) {}

    void ask() override { asked_ = true; }
    std::optional<bool> answered() override {
        const SimApplicationRef application = application_.lock();
        if (!asked_) {
            return std::nullopt;
        }
        return application ? application->handledEvents : std::nullopt;
    }
    bool showsANewWindow() override {
        const SimApplicationRef application = application_.lock();
        return application && application->showsNewWindow;
    }

private:
    std::weak_ptr<SimApplication> application_;
    bool asked_ = false;
};

} // namespace

std::unique_ptr<PasteTargetWatch> SimWorkspace::watchPasteTarget() {
    const SimApplicationRef front = desktop_->frontmost();
    if (!front) {
        return nullptr;
    }
    // Bound to the application in front now; a later switch does not move the watch.
    return std::make_unique<SimPasteTargetWatch>(front);
}

} // namespace pemroy
