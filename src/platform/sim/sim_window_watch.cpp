/*
 * Compares the application's current picture with a stored one, choosing the reference by focus.
 * The first picture serves while the focus is as it was then; restart() adds a second for the
 * focus of that moment, and retake() replaces the first and drops the second. Desktop and
 * application are held weakly, so a watch does not keep them alive.
 */
#include "platform/sim/sim_window_watch.h"

namespace pemroy {

SimWindowWatch::SimWindowWatch(std::weak_ptr<SimDesktop> desktop,
                               std::weak_ptr<SimApplication> application, WindowPicture first,
                               std::shared_ptr<int> lookCount,
                               std::shared_ptr<std::function<void()>> whilePictured)
    : desktop_(std::move(desktop)), application_(std::move(application)), first_(std::move(first)),
      lookCount_(std::move(lookCount)), whilePictured_(std::move(whilePictured)) {
    focusedAtFirst_ = focused();
}

bool SimWindowWatch::focused() const {
    const SimApplicationRef application = application_.lock();
    const std::shared_ptr<SimDesktop> desktop = desktop_.lock();
    return application && desktop && desktop->frontmost() == application &&
           !desktop->keyboardGrabbed();
}

QCoro::Task<WindowLook> SimWindowWatch::look() {
    ++*lookCount_;
    const SimApplicationRef application = application_.lock();
    if (!application || !application->window) {
        co_return WindowLook{};
    }
    const WindowPicture& now = *application->window;
    const bool focusedNow = focused();
    if (focusedNow == focusedAtFirst_) {
        co_return WindowLook{WindowChange::between(first_, now), true, false};
    }
    // With a first picture taken in focus and restart() called out of focus, a look out of focus
    // lands here and compares with the later picture.
    if (latest_ && focusedNow == focusedAtLatest_) {
        co_return WindowLook{WindowChange::between(*latest_, now), false, false};
    }
    // No stored picture has the present focus, so the first one serves and the last field marks
    // the mismatch.
    co_return WindowLook{WindowChange::between(first_, now), true, true};
}

QCoro::Task<bool> SimWindowWatch::restart() {
    const SimApplicationRef application = application_.lock();
    if (!application || !application->window || desktop_.expired()) {
        co_return false;
    }
    latest_ = *application->window;
    focusedAtLatest_ = focused();
    co_return true;
}

QCoro::Task<bool> SimWindowWatch::retake() {
    ++*lookCount_;
    // Runs before the picture is read, so whatever the action changes is already in the new
    // reference.
    if (whilePictured_ && *whilePictured_) {
        (*whilePictured_)();
    }
    const SimApplicationRef application = application_.lock();
    if (!application || !application->window || desktop_.expired()) {
        co_return false;
    }
    first_ = *application->window;
    focusedAtFirst_ = focused();
    // A picture left from before would otherwise be used again once the focus changes.
    latest_.reset();
    co_return true;
}

} // namespace pemroy
