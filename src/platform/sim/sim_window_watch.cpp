#include "platform/sim/sim_window_watch.h"

namespace pemroy {

SimWindowWatch::SimWindowWatch(std::weak_ptr<SimApplication> application, WindowPicture first,
                               std::shared_ptr<int> lookCount)
    : application_(std::move(application)), first_(std::move(first)),
      lookCount_(std::move(lookCount)) {}

QCoro::Task<std::optional<WindowChange>> SimWindowWatch::look() {
    ++*lookCount_;
    const SimApplicationRef application = application_.lock();
    if (!application || !application->window) {
        co_return std::nullopt;
    }
    co_return WindowChange::between(first_, *application->window);
}

} // namespace pemroy
