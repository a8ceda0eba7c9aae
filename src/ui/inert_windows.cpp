#include "ui/inert_windows.h"

#include <QApplication>

namespace pemroy {

InertWindows::InertWindows(QWidget& question) {
    QWidget* const own = question.window();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window == own || !window->isVisible() || !window->isEnabled() ||
            window->windowType() == Qt::Popup) {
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
