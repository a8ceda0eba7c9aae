#pragma once

#include "platform/interface/window_watch.h"
#include "platform/sim/sim_desktop.h"

#include <functional>
#include <memory>

namespace pemroy {

// The window of a simulated application, compared with how it was when the watch began. A
// window the application no longer has cannot be seen; the focus is lost once another
// application is in front, and changes again once it is back.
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
    std::weak_ptr<SimDesktop> desktop_;
    std::weak_ptr<SimApplication> application_;
    // Whether the application was in front when the first picture was taken.
    bool inFrontAtFirst_ = true;
    bool focusChanged_ = false;
    WindowPicture first_;
    std::shared_ptr<int> lookCount_;
    std::shared_ptr<std::function<void()>> whilePictured_;
};

} // namespace pemroy
