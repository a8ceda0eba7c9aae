#pragma once

#include "core/permissions/permission_status.h"
#include "core/state/application_events.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/audio_input_backend.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

namespace pemroy {

// Reads the microphone and Accessibility permissions into two observable values. Accessibility
// is the access the user allows (on a desktop, its switch for assistive technologies, which the
// user may also turn on or off outside the application): its status follows the changes the
// backend announces, and a watch reads it again while a window that shows it is open. Emits
// the application event accessibilityDidChange when a check finds the access allowed while it
// was not known to be, so the hotkeys can be registered again, and accessibilityNeedsRestart
// once a check finds that only a new process can read the programs' fields. Asks for a
// permission only when told to (the first-run window's buttons). Main thread only.
class PermissionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(pemroy::PermissionStatus microphoneStatus READ microphoneStatus NOTIFY
                   microphoneStatusChanged)
    Q_PROPERTY(pemroy::PermissionStatus accessibilityStatus READ accessibilityStatus NOTIFY
                   accessibilityStatusChanged)

public:
    static constexpr std::chrono::milliseconds kMonitoringInterval{2000};

    // Checks nothing; follows the backend's announced changes of the access from now on (the
    // manager made last hears them).
    PermissionManager(AudioInputBackend& audioInput, AccessibilityBackend& accessibility,
                      ApplicationEvents& events, QObject* parent = nullptr);

    PermissionStatus microphoneStatus() const { return microphoneStatus_; }
    PermissionStatus accessibilityStatus() const { return accessibilityStatus_; }

    void checkMicrophonePermission();
    void checkAccessibilityPermission();
    // What a check would find now, without recording it or announcing anything: for readers
    // such as the diagnostics report, whose look must not re-register the hotkeys.
    PermissionStatus currentMicrophoneStatus() const;
    PermissionStatus currentAccessibilityStatus() const;
    // Whether the Accessibility status is what the desktop said, not a guess while its first
    // answer is awaited; a check is announced once it is.
    bool isAccessibilityKnown() const { return accessibility_.isAccessKnown(); }
    // Whether every change of the access is announced by itself (a check follows each), so that
    // no watch is needed to notice one.
    bool followsAccessibilityChanges() const { return accessibility_.announcesAccessChanges(); }
    // Asks the system for the microphone and records its answer, which arrives later.
    QCoro::Task<PermissionStatus> requestMicrophonePermission();
    // Does what the user asked for to allow the access (switches the desktop's accessibility
    // on), then records the answer as a check does. Whether the access is allowed then.
    QCoro::Task<bool> requestAccessibilityPermission();
    // Starts, or restarts, the Accessibility watch; it runs until stopMonitoring(). Where the
    // access's changes are announced by themselves there is nothing to watch, and nothing runs.
    void startMonitoring();
    void stopMonitoring();

    // The watch's timer, or null while the watch is stopped; tests fire its ticks.
    QTimer* monitoringTimer() const { return monitoringTimer_; }

signals:
    // Emitted on every assignment, also when the value does not change.
    void microphoneStatusChanged(pemroy::PermissionStatus status);
    void accessibilityStatusChanged(pemroy::PermissionStatus status);

private:
    void setMicrophoneStatus(PermissionStatus status);
    void setAccessibilityStatus(PermissionStatus status);
    void recordAccessibilityTrust(bool trusted);

    AudioInputBackend& audioInput_;
    AccessibilityBackend& accessibility_;
    ApplicationEvents& events_;
    PermissionStatus microphoneStatus_ = PermissionStatus::unknown;
    PermissionStatus accessibilityStatus_ = PermissionStatus::unknown;
    QPointer<QTimer> monitoringTimer_;
    bool restartAnnounced_ = false;
};

} // namespace pemroy
