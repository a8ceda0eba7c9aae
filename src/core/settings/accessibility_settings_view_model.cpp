/*
 * Mirrors the permission manager's accessibility status as one on/off value: checks and requests
 * go out to the manager, and its status signal comes back through follow(), the one place that
 * changes the value.
 */
#include "core/settings/accessibility_settings_view_model.h"

#include "platform/support/async/main_thread.h"

#include <QPointer>

namespace pemroy {

AccessibilitySettingsViewModel::AccessibilitySettingsViewModel(Services services, QObject* parent)
    : QObject(parent), services_(services) {
    // A check made anywhere (the desktop's announced switch, the first-run window's) is news.
    connect(&services_.permissions, &PermissionManager::accessibilityStatusChanged, this,
            &AccessibilitySettingsViewModel::follow);
    // Connected first, so a status announced by this check already reaches follow().
    refresh();
}

void AccessibilitySettingsViewModel::refresh() {
    services_.permissions.checkAccessibilityPermission();
}

void AccessibilitySettingsViewModel::turnOn() {
    detach(requestAccess());
}

QCoro::Task<void> AccessibilitySettingsViewModel::requestAccess() {
    // The answer may come after this object is destroyed; the pointer is then null and nothing is
    // emitted.
    const QPointer<AccessibilitySettingsViewModel> self(this);
    const bool allowed = co_await services_.permissions.requestAccessibilityPermission();
    if (self && !allowed) {
        emit self->desktopSettingsRequested();
    }
}

void AccessibilitySettingsViewModel::follow(PermissionStatus status) {
    const bool on = status == PermissionStatus::granted;
    if (on != on_) {
        on_ = on;
        emit changed();
    }
}

} // namespace pemroy
