#pragma once

#include "platform/interface/window_watch.h"
#include "platform/sim/sim_desktop.h"

#include <memory>

namespace pemroy {

// The window of a simulated application, compared with how it was when the watch began. A
// window the application no longer has cannot be seen.
class SimWindowWatch : public WindowWatch {
public:
    // lookCount: counts every look, for tests that check how many pictures were taken.
    SimWindowWatch(std::weak_ptr<SimApplication> application, WindowPicture first,
                   std::shared_ptr<int> lookCount);

    QCoro::Task<std::optional<WindowChange>> look() override;

private:
    std::weak_ptr<SimApplication> application_;
    WindowPicture first_;
    std::shared_ptr<int> lookCount_;
};

} // namespace pemroy
