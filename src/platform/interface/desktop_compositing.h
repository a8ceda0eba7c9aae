#pragma once

#include <QObject>

namespace pemroy {

// Whether the desktop composites windows (a compositing manager runs). A window with
// see-through parts needs one: without it the parts left undrawn show as black. Main thread
// only.
class DesktopCompositing : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isActive() const = 0;

signals:
    // A compositing manager started or stopped.
    void activeChanged(bool active);
};

} // namespace pemroy
