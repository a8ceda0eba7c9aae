#pragma once

#include <QObject>

class QWidget;

namespace pemroy {

// A control that stores its value the moment it changes (a menu of the settings) must not change
// under a mouse wheel that only passes over it on its way down the pane: it takes the wheel once
// it has the keyboard focus (a click or Tab gives it), and until then the wheel scrolls the pane
// as if the control were not there.
class WheelOnlyWhenFocused : public QObject {
    Q_OBJECT

public:
    // Fits the control with the filter; the control owns it.
    static void install(QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace pemroy
