#include "ui/inert_windows.h"

#include "ui/window_in_front.h"

#include <QApplication>

namespace pemroy {
namespace {

// Windows no question stands for: menus, the tray icon (the way to Quit, whatever is open) and
// the alerts of a dictation, which are answered apart.
bool outside(const QWidget& window) {
    return window.windowType() == Qt::Popup || window.inherits("QSystemTrayIconSys") ||
           window.windowFlags().testFlag(Qt::BypassWindowManagerHint) ||
           WindowInFront::isKeptInFront(window);
}

} // namespace

InertWindows::InertWindows(QWidget& question) {
    QWidget* const own = question.window();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == own || !window->isVisible() || !window->isEnabled() || outside(*window)) {
            continue;
        }
        disabled_.push_back({window, window->focusWidget()});
        window->setEnabled(false);
    }
    // A question that belongs to one of those windows was disabled with it; a window may be
    // enabled again under a disabled parent.
    own->setEnabled(true);
}

InertWindows::~InertWindows() {
    for (const Disabled& entry : disabled_) {
        if (entry.window) {
            entry.window->setEnabled(true);
            if (entry.focus) {
                entry.focus->setFocus(Qt::OtherFocusReason);
            }
        }
    }
}

} // namespace pemroy
