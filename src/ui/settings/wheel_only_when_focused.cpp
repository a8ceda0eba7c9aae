#include "ui/settings/wheel_only_when_focused.h"

#include <QEvent>
#include <QWidget>

namespace pemroy {

void WheelOnlyWhenFocused::install(QWidget* control) {
    // A menu's own policy lets the wheel give it the focus, and so the change as well.
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelOnlyWhenFocused(control));
}

bool WheelOnlyWhenFocused::eventFilter(QObject* watched, QEvent* event) {
    const auto* control = qobject_cast<QWidget*>(watched);
    if (event->type() != QEvent::Wheel || control == nullptr || control->hasFocus()) {
        return false;
    }
    // Ignored, the wheel goes on to the control's parents: the pane's scroll area takes it.
    event->ignore();
    return true;
}

} // namespace pemroy
