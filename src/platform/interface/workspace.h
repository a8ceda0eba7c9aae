#pragma once

#include "platform/interface/paste_target_watch.h"
#include "platform/interface/running_application.h"
#include "platform/interface/target_window.h"
#include "platform/interface/window_watch.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace pemroy {

// The applications of the desktop session: which one is in front, and bringing one forward.
// Main thread only.
class Workspace {
public:
    // How long an application that was just activated, or given the focus back, is left to
    // settle before one of its fields is touched.
    static constexpr std::chrono::milliseconds kActivationWait_ms{250};

    virtual ~Workspace() = default;

    // This process.
    virtual qint64 currentProcessId() = 0;
    // The application whose window is active, when any.
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    // The running application of a process, when it is one the desktop shows.
    virtual std::optional<RunningApplication> runningApplication(qint64 processId) = 0;
    // Brings back the application's hidden (minimised) windows; true when it asked for any.
    virtual bool unhide(qint64 processId) = 0;
    // Asks the desktop to activate all windows of the application, its most recent one last;
    // true when the request was made. The switch itself may take a moment to happen.
    virtual bool activate(qint64 processId) = 0;
    // Whether the primary selection belongs to the active window (to it or a window inside
    // it): what was selected last elsewhere is not the active window's selection.
    virtual bool activeWindowOwnsPrimarySelection() = 0;
    // The top-level window that has the keyboard focus (else the active window, where the focus
    // follows the pointer), with its process; std::nullopt when no window has it.
    virtual std::optional<TargetWindow> focusedWindow() = 0;
    // Whether the window has the keyboard focus now: it, or a window inside it.
    virtual bool hasKeyboardFocus(const TargetWindow& window) = 0;
    // Begins watching the window, to tell later what was drawn in it; null where no picture of
    // it can be taken. The first picture is taken off the main thread, once the window has drawn
    // the focus it got back and holds still.
    virtual QCoro::Task<std::unique_ptr<WindowWatch>> watchWindow(TargetWindow window) = 0;
    // The same for the window that has the keyboard focus.
    QCoro::Task<std::unique_ptr<WindowWatch>> watchFocusedWindow();
    // Begins watching the application of the window that has the keyboard focus, right before a
    // paste chord is sent to it; null where nothing can be told of it.
    virtual std::unique_ptr<PasteTargetWatch> watchPasteTarget() { return nullptr; }
};

} // namespace pemroy
