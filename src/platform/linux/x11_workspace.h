#pragma once

#include "platform/interface/workspace.h"

#include <QByteArray>

#include <chrono>

namespace pemroy {

// Applications of an X11 desktop, found through their top-level windows: the active one from
// the window manager (_NET_ACTIVE_WINDOW), else the window with the input focus; a window's
// local process from the X server (X-Resource), else its _NET_WM_PID where it names this host;
// an application's identity from its window properties (_GTK_APPLICATION_ID,
// _KDE_NET_WM_DESKTOP_FILE, WM_CLASS) and the process's launch environment.
// Activation goes through the window manager where one runs, else straight to the X server.
// Each call opens its own short-lived connection, so a vanished display is only a failed call;
// a window watch keeps one for its life, off the main thread.
class X11Workspace : public Workspace {
public:
    // How long a window watch waits at most for the application to have drawn the focus it got
    // back before its first picture: a busy application is pictured as it stands.
    static constexpr std::chrono::milliseconds kFocusDrawnLimit{1000};

    // display: an X display name (":1"); empty for $DISPLAY.
    explicit X11Workspace(QByteArray display = {});

    qint64 currentProcessId() override;
    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(qint64 processId) override;
    bool unhide(qint64 processId) override;
    bool activate(qint64 processId) override;
    bool activeWindowOwnsPrimarySelection() override;
    std::optional<TargetWindow> focusedWindow() override;
    bool hasKeyboardFocus(const TargetWindow& window) override;
    QCoro::Task<std::unique_ptr<WindowWatch>> watchWindow(TargetWindow target) override;
    std::unique_ptr<PasteTargetWatch> watchPasteTarget() override;

private:
    const QByteArray display_;
};

} // namespace pemroy
