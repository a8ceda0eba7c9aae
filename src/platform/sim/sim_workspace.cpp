#include "platform/sim/sim_workspace.h"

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
    ++application->unhideCount;
    return true;
}

bool SimWorkspace::activate(qint64 processId) {
    const SimApplicationRef application = desktop_->application(processId);
    if (!application) {
        return false;
    }
    ++application->activationCount;
    if (!application->acceptsActivation) {
        return false;
    }
    desktop_->setFrontmost(processId);
    return true;
}

std::optional<WindowPicture> SimWorkspace::focusedWindowPicture() {
    const SimApplicationRef front = desktop_->frontmost();
    return front ? front->window : std::nullopt;
}

std::optional<WindowPicture> SimWorkspace::windowPicture(quint64 window) {
    const SimApplicationRef application = desktop_->application(qint64(window));
    return application ? application->window : std::nullopt;
}

} // namespace pemroy
