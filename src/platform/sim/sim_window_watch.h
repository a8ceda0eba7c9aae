#pragma once

#include "platform/interface/window_watch.h"
#include "platform/sim/sim_desktop.h"

#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// The window of a simulated application, compared with how it was when the watch began. A
// window the application no longer has cannot be seen. It has the focus while its application
// is in front and no grab has the keyboard (SimDesktop::setKeyboardGrabbed); each look compares
// it with the picture taken with the focus it has then.
class SimWindowWatch : public WindowWatch {
public:
    // lookCount: counts every look, for tests that check how many pictures were taken.
    // whilePictured: runs as the first picture is taken anew (SimWorkspace::setWhilePictured).
    SimWindowWatch(std::weak_ptr<SimDesktop> desktop, std::weak_ptr<SimApplication> application,
                   WindowPicture first, std::shared_ptr<int> lookCount,
                   std::shared_ptr<std::function<void()>> whilePictured = nullptr);

    QCoro::Task<WindowLook> look() override;
    QCoro::Task<bool> retake() override;
    QCoro::Task<bool> restart() override;

private:
    // Whether the window has the focus now.
    bool focused() const;

    std::weak_ptr<SimDesktop> desktop_;
    std::weak_ptr<SimApplication> application_;
    WindowPicture first_;
    // Whether the window had the focus when the first picture was taken.
    bool focusedAtFirst_ = true;
    // The picture restart() took, and whether the window had the focus then.
    std::optional<WindowPicture> latest_;
    bool focusedAtLatest_ = false;
    std::shared_ptr<int> lookCount_;
    std::shared_ptr<std::function<void()>> whilePictured_;
};

} // namespace pemroy
