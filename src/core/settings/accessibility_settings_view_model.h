#pragma once

#include "core/permissions/permission_manager.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace pemroy {

// The General tab's accessibility section: whether the access the program reads and writes
// fields through is on now, and turning it on as the first-run window does. The desktop's
// switch may be turned off at any time after the first run, outside the program; the section
// follows what the permission manager records. Main thread only.
class AccessibilitySettingsViewModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        PermissionManager& permissions;
    };

    // Checks the access once, so that the section shows what holds when the window opens.
    explicit AccessibilitySettingsViewModel(Services services, QObject* parent = nullptr);

    bool isOn() const { return on_; }
    // Checks again; a change is announced.
    void refresh();
    // Does what the first-run window's button does: switches the desktop's accessibility on;
    // where that does not turn the access on, asks for the desktop's settings. Returns at once;
    // the desktop's answer comes later.
    void turnOn();

signals:
    // isOn() changed.
    void changed();
    // The access could not be turned on from here: the desktop's settings are to be opened.
    void desktopSettingsRequested();

private:
    void follow(PermissionStatus status);
    QCoro::Task<void> requestAccess();

    Services services_;
    bool on_ = false;
};

} // namespace pemroy
