/*
 * Turns the backends' answers about microphone and accessibility access into stored statuses,
 * signals and application events. Checks and requests end in the same setters, so a requested
 * answer is recorded just as a checked one is, while the current...Status() readers ask the
 * backend and store nothing. Repeated accessibility checks come from the backend's change handler
 * or, where changes are not announced, from a timer.
 */
#include "core/permissions/permission_manager.h"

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

PermissionManager::PermissionManager(AudioInputBackend& audioInput,
                                     AccessibilityBackend& accessibility, ApplicationEvents& events,
                                     QObject* parent)
    : QObject(parent), audioInput_(audioInput), accessibility_(accessibility), events_(events) {
    // The user may switch the desktop's accessibility on or off at any time, outside this
    // program: the status follows at once, without a watch running.
    accessibility_.setAccessChangedHandler([self = QPointer<PermissionManager>(this)] {
        // The backend keeps this handler and may outlive the manager; the guarded pointer turns a
        // late call into nothing.
        if (self) {
            self->checkAccessibilityPermission();
        }
    });
}

void PermissionManager::checkMicrophonePermission() {
    setMicrophoneStatus(statusOf(audioInput_.microphoneAuthorization()));
}

void PermissionManager::checkAccessibilityPermission() {
    recordAccessibilityTrust(accessibility_.isAccessAllowed());
    if (!restartAnnounced_ && accessibility_.needsRestart()) {
        // Set before the signal goes out, so a check made by a receiver does not announce again.
        // Nothing resets it: one announcement per manager.
        restartAnnounced_ = true;
        emit events_.accessibilityNeedsRestart();
    }
}

PermissionStatus PermissionManager::currentMicrophoneStatus() const {
    return statusOf(audioInput_.microphoneAuthorization());
}

PermissionStatus PermissionManager::currentAccessibilityStatus() const {
    return accessibility_.isAccessAllowed() ? PermissionStatus::granted : PermissionStatus::denied;
}

QCoro::Task<PermissionStatus> PermissionManager::requestMicrophonePermission() {
    const QPointer<PermissionManager> self(this);
    const PermissionStatus status = statusOf(co_await audioInput_.requestMicrophoneAccess());
    // The manager may be destroyed during the wait. The caller still gets the answer, but nothing
    // is recorded.
    if (self) {
        self->setMicrophoneStatus(status);
    }
    co_return status;
}

QCoro::Task<bool> PermissionManager::requestAccessibilityPermission() {
    const QPointer<PermissionManager> self(this);
    const bool allowed = co_await accessibility_.allowAccess();
    if (self) {
        self->recordAccessibilityTrust(allowed);
    }
    co_return allowed;
}

void PermissionManager::recordAccessibilityTrust(bool trusted) {
    // Read before the setter overwrites it. Both unknown to granted and denied to granted emit the
    // event, after the status signal; granted to granted emits only the status signal.
    const PermissionStatus previous = accessibilityStatus_;
    setAccessibilityStatus(trusted ? PermissionStatus::granted : PermissionStatus::denied);
    if (trusted && previous != PermissionStatus::granted) {
        emit events_.accessibilityDidChange();
    }
}

void PermissionManager::stopMonitoring() {
    // Deleting the timer clears the QPointer, so monitoringTimer() returns null afterwards and
    // stopping twice does no harm.
    delete monitoringTimer_;
}

void PermissionManager::startMonitoring() {
    // Comes first so that a restart never leaves two timers running, and so that an old one is
    // gone even when the early return follows.
    stopMonitoring();
    if (followsAccessibilityChanges()) {
        return;
    }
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
