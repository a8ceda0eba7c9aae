#include "core/permissions/permission_manager.h"

#include "core/models/notification_names.h"
#include "platform/interface/platform.h"
#include "platform/support/async/main_thread.h"

namespace pemroy {
namespace {

PermissionStatus statusOf(MicrophoneAuthorization authorization) {
    switch (authorization) {
    case MicrophoneAuthorization::notDetermined:
        return PermissionStatus::unknown;
    case MicrophoneAuthorization::restricted:
        return PermissionStatus::restricted;
    case MicrophoneAuthorization::denied:
        return PermissionStatus::denied;
    case MicrophoneAuthorization::authorized:
        return PermissionStatus::granted;
    }
    // A value the system added later.
    return PermissionStatus::unknown;
}

} // namespace

PermissionManager::PermissionManager(QObject* parent) : QObject(parent) {}

void PermissionManager::checkMicrophonePermission() {
    setMicrophoneStatus(statusOf(platform().audioInput->microphoneAuthorization()));
}

void PermissionManager::checkAccessibilityPermission() {
    const bool trusted = platform().accessibility->isTrusted();
    const PermissionStatus previous = accessibilityStatus_;
    setAccessibilityStatus(trusted ? PermissionStatus::granted : PermissionStatus::denied);
    if (trusted && previous != PermissionStatus::granted) {
        platform().notifications->post(notification_names::accessibilityDidChange());
    }
}

void PermissionManager::startMonitoring() {
    delete monitoringTimer_;
    auto* timer = new QTimer(this);
    timer->setInterval(kMonitoringInterval);
    connect(timer, &QTimer::timeout, this, [this] {
        // The check runs as its own main-thread call, never inside the timer's callback, and
        // only while the manager still exists.
        postToMainThread(this, [this] { checkAccessibilityPermission(); });
    });
    timer->start();
    monitoringTimer_ = timer;
}

void PermissionManager::setMicrophoneStatus(PermissionStatus status) {
    microphoneStatus_ = status;
    emit microphoneStatusChanged(status);
}

void PermissionManager::setAccessibilityStatus(PermissionStatus status) {
    accessibilityStatus_ = status;
    emit accessibilityStatusChanged(status);
}

} // namespace pemroy
