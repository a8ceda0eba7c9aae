/*
 * Creates the first-run window on demand, keeps it for later calls and controls whether it stays
 * above other windows. Each show centres the window and passes through bringToFront, which raises
 * it and turns floating on; the two application handlers restore or drop that level as the program
 * gains or loses activity. The window pointer is null until the first show, and the public methods
 * allow for that, while setFloating expects a window.
 */
#include "ui/onboarding/onboarding_window_controller.h"

#include "ui/onboarding/onboarding_view.h"
#include "ui/window_centering.h"

#include <QGuiApplication>
#include <QWindow>

namespace pemroy {

OnboardingWindowController::OnboardingWindowController(OnboardingViewModel::Services services,
                                                       OnboardingViewModel::Desktop desktop,
                                                       QObject* parent)
    : QObject(parent), services_(services), desktop_(desktop) {}

// Defined here because the header only declares OnboardingView, and destroying the unique_ptr
// needs the complete type.
OnboardingWindowController::~OnboardingWindowController() = default;

bool OnboardingWindowController::showIfPermissionMissing(PermissionStatus microphone,
                                                         PermissionStatus accessibility) {
    // One permission that is not granted is enough, whatever its exact status.
    if (microphone == PermissionStatus::granted && accessibility == PermissionStatus::granted) {
        return false;
    }
    show();
    return true;
}

void OnboardingWindowController::show() {
    if (!window_) {
        makeWindow();
    }
    centerOnActiveScreen(window_.get());
    bringToFront(true);
    // The step is read after the window is shown, because the view's show event may choose a
    // different one.
    log_.notice(QStringLiteral("Onboarding window shown at step %{public}d"),
                window_->viewModel().currentStep());
}

void OnboardingWindowController::makeWindow() {
    auto viewModel = std::make_unique<OnboardingViewModel>(services_, desktop_);
    // Connected before the view model is moved into the view. The move transfers ownership only;
    // the object stays where it is, so the connections hold.
    connect(viewModel.get(), &OnboardingViewModel::accessibilitySettingsRequested, this,
            &OnboardingWindowController::accessibilitySettingsRequested);
    connect(viewModel.get(), &OnboardingViewModel::languageModelSettingsRequested, this,
            &OnboardingWindowController::languageModelSettingsRequested);
    window_ = std::make_unique<OnboardingView>(std::move(viewModel));
    // A plain top-level window that only closes: it keeps its designed size.
    window_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::CustomizeWindowHint);
    window_->setWindowTitle(services_.localizer.text(QStringLiteral("onboarding.window.title")));
    // The unique_ptr owns the window. Deletion on close would leave it dangling and destroy the
    // window a second time later.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
}

void OnboardingWindowController::bringToFront(bool activatingApplication) {
    if (!window_) {
        return;
    }
    // Set before show(): on the first call there may be no native window yet, and the flag then
    // becomes part of the one being created.
    setFloating(true);
    window_->show();
    window_->raise();
    // There is no application-wide activation on this desktop: the window asks for the
    // keyboard focus itself either way.
    Q_UNUSED(activatingApplication);
    window_->activateWindow();
}

void OnboardingWindowController::applicationDidBecomeActive() {
    if (!window_ || !window_->isVisible()) {
        return;
    }
    // No focused window at all is not an obstacle: the window still comes forward. Only a
    // different focused window of the program holds it back.
    const QWindow* focused = QGuiApplication::focusWindow();
    if (focused != nullptr && focused != window_->windowHandle()) {
        return;
    }
    bringToFront(false);
}

void OnboardingWindowController::applicationWillResignActive() {
    if (window_) {
        setFloating(false);
    }
}

OnboardingView* OnboardingWindowController::window() const {
    return window_.get();
}

bool OnboardingWindowController::isFloating() const {
    if (!window_) {
        return false;
    }
    // Once a native window exists, setFloating changes only that one, so the widget's own flags
    // may be out of date and serve only until then.
    const QWindow* handle = window_->windowHandle();
    return (handle ? handle->flags() : window_->windowFlags()).testFlag(Qt::WindowStaysOnTopHint);
}

void OnboardingWindowController::setFloating(bool floating) {
    // Through the native window once it exists: changing a shown widget's flags would hide
    // and re-create it.
    if (QWindow* handle = window_->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, floating);
    } else {
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    }
}

} // namespace pemroy
