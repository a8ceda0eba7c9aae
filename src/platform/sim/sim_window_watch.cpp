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
    // A change of the focus is seen for good: the window may take it back, but what it drew
    // meanwhile stays in its pictures.
    const bool inFront = desktop && desktop->frontmost() == application;
    focusChanged_ = focusChanged_ || inFront != inFrontAtFirst_;
    if (!application || !application->window) {
        co_return WindowLook{std::nullopt, focusChanged_};
    }
    co_return WindowLook{WindowChange::between(first_, *application->window), focusChanged_};
}

QCoro::Task<bool> SimWindowWatch::restart() {
    const SimApplicationRef application = application_.lock();
    const std::shared_ptr<SimDesktop> desktop = desktop_.lock();
    if (!application || !application->window || !desktop) {
        co_return false;
    }
    first_ = *application->window;
    inFrontAtFirst_ = desktop->frontmost() == application;
    focusChanged_ = false;
    co_return true;
}

QCoro::Task<bool> SimWindowWatch::retake() {
    ++*lookCount_;
    if (whilePictured_ && *whilePictured_) {
        (*whilePictured_)();
    }
    co_return co_await restart();
}

} // namespace pemroy
