#pragma once

#include "core/onboarding/onboarding_view_model.h"
#include "core/permissions/permission_status.h"
#include "platform/support/logger.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace pemroy {

class OnboardingView;

// The first-run window: made on the first show() with its view model and kept, hidden when
// closed, for the life of the controller. It floats above other windows while the program is
// the active application and drops to the normal level when another one is. Main thread only.
class OnboardingWindowController : public QObject {
    Q_OBJECT

public:
    OnboardingWindowController(OnboardingViewModel::Services services,
                               OnboardingViewModel::Desktop desktop, QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    // The launch's decision: shows the window unless the microphone and Accessibility are both
    // granted. Whether it did.
    bool showIfPermissionMissing(PermissionStatus microphone, PermissionStatus accessibility);
    // Makes the window on the first call; then centres it on the screen under the pointer and
    // brings it to the front, activated.
    void show();
    // Puts the window on the floating level, in front and in the keyboard focus. Whether the
    // application is activated too makes no difference on this desktop.
    void bringToFront(bool activatingApplication);

    // The application became active: an open window comes back in front, unless another
    // window of the program took the focus (a panel the user called up, such as the translation
    // composer): that one stays in front, and this one is left where it is.
    void applicationDidBecomeActive();
    // Another application became active: the window stops floating above it.
    void applicationWillResignActive();

    // Null until the first show().
    OnboardingView* window() const;
    // Whether the window is kept above other windows.
    bool isFloating() const;

signals:
    // The window's requests for the desktop's settings, as its view model makes them.
    void accessibilitySettingsRequested();
    void languageModelSettingsRequested();

private:
    void makeWindow();
    void setFloating(bool floating);

    Logger log_{QStringLiteral("OnboardingWindowController")};
    const OnboardingViewModel::Services services_;
    const OnboardingViewModel::Desktop desktop_;
    std::unique_ptr<OnboardingView> window_;
};

} // namespace pemroy
