#include "platform/sim/sim_window_watch.h"

namespace pemroy {

SimWindowWatch::SimWindowWatch(std::weak_ptr<SimDesktop> desktop,
                               std::weak_ptr<SimApplication> application, WindowPicture first,
                               std::shared_ptr<int> lookCount,
                               std::shared_ptr<std::function<void()>> whilePictured)
    : desktop_(std::move(desktop)), application_(std::move(application)), first_(std::move(first)),
      lookCount_(std::move(lookCount)), whilePictured_(std::move(whilePictured)) {}

QCoro::Task<WindowLook> SimWindowWatch::look() {
    ++*lookCount_;
    const SimApplicationRef application = application_.lock();
    const std::shared_ptr<SimDesktop> desktop = desktop_.lock();
    // A loss of the focus is lost for good: the window may take it back, but what it drew
    // meanwhile stays in its pictures.
    focusLost_ = focusLost_ || !desktop || desktop->frontmost() != application;
    if (!application || !application->window) {
        co_return WindowLook{std::nullopt, focusLost_};
    }
    co_return WindowLook{WindowChange::between(first_, *application->window), focusLost_};
}

} // namespace pemroy

namespace pemroy {

QCoro::Task<bool> SimWindowWatch::retake() {
    ++*lookCount_;
    if (whilePictured_ && *whilePictured_) {
        (*whilePictured_)();
    }
    const SimApplicationRef application = application_.lock();
    focusLost_ = false;
    if (!application || !application->window) {
        co_return false;
    }
    first_ = *application->window;
    co_return true;
}

} // namespace pemroy
