#include "platform/linux/qt_accessibility_start.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QtGlobal>

namespace pemroy {
namespace {

constexpr const char* kAlwaysOn = "QT_LINUX_ACCESSIBILITY_ALWAYS_ON";
const QString kLauncher = QStringLiteral("org.a11y.Bus");

} // namespace

bool QtAccessibilityStart::withoutWaitingForTheLauncher() {
    // Qt reads the variable's presence, not its value.
    if (qEnvironmentVariableIsSet(kAlwaysOn)) {
        return false;
    }
    qputenv(kAlwaysOn, "1");
    return true;
}

QtAccessibilityStart::QtAccessibilityStart(QObject* parent) : QObject(parent) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        // Qt's bridge meets no launcher without a session bus.
        qunsetenv(kAlwaysOn);
        return;
    }
    // Watched before the bridge is made, so that a launcher that comes meanwhile is heard.
    auto* comes = new QDBusServiceWatcher(kLauncher, session,
                                          QDBusServiceWatcher::WatchForRegistration, this);
    connect(comes, &QDBusServiceWatcher::serviceRegistered, this,
            &QtAccessibilityStart::forgetAfterQt);
    // The bridge asks the bus whether the launcher is there as it is made, and reads the
    // variable at once when it is.
    QAccessible::isActive();
    // Asked after the bridge's question, of the same bus: the answer comes after the news of a
    // launcher that came in between, which the bridge hears first.
    auto* there = new QDBusPendingCallWatcher(
        session.interface()->asyncCall(QStringLiteral("NameHasOwner"), kLauncher), this);
    connect(there, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && reply.value()) {
            forgetAfterQt();
        }
    });
}

void QtAccessibilityStart::forgetAfterQt() {
    QMetaObject::invokeMethod(
        this, [] { qunsetenv(kAlwaysOn); }, Qt::QueuedConnection);
}

} // namespace pemroy
