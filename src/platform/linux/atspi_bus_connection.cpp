#include "platform/linux/atspi_bus_connection.h"

#include "platform/linux/x11_accessibility_bus_address.h"
#include "platform/support/logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QTimer>

// libatspi's GLib headers use `signals` as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

namespace pemroy {
namespace {

const QString kLauncher = QStringLiteral("org.a11y.Bus");

const Logger& busLogger() {
    static const Logger log(QStringLiteral("AtspiBusConnection"));
    return log;
}

// An address chosen for this process: a new process would read the same one.
bool addressInEnvironment() {
    return !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS");
}

// Whether libatspi finds an address without asking the launcher: in its environment, or on
// the X display, where it looks unless the session is Wayland's.
bool addressWithoutLauncher() {
    if (addressInEnvironment()) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           !X11AccessibilityBusAddress({}).published().isEmpty();
}

} // namespace

// Told of the bus's end by the connection itself; the end is handled on the next turn, not
// from inside libdbus's dispatch.
struct DisconnectFilter {
    static DBusHandlerResult notice(DBusConnection*, DBusMessage* message, void* data) {
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            auto* connection = static_cast<AtspiBusConnection*>(data);
            QTimer::singleShot(0, &connection->context_, [connection] { connection->isUp(); });
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

AtspiBusConnection::AtspiBusConnection(std::chrono::milliseconds requestTimeout,
                                       std::function<void()> joined, std::function<void()> leaving,
                                       std::function<void()> replaced)
    : requestTimeout_(requestTimeout), joined_(std::move(joined)), leaving_(std::move(leaving)),
      replaced_(std::move(replaced)) {
    // A launcher that starts (again) starts a bus: it is reached, or heard of, without waiting
    // for a request.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(
            kLauncher, session, QDBusServiceWatcher::WatchForRegistration, &context_);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, &context_, [this] {
            if (gone_) {
                askLauncher();
            } else if (!isUp()) {
                tryToJoin();
            }
        });
    }
}

AtspiBusConnection::~AtspiBusConnection() {
    if (bus_ != nullptr) {
        dbus_connection_remove_filter(bus_, &DisconnectFilter::notice, this);
        dbus_connection_unref(bus_);
    }
}

bool AtspiBusConnection::isUp() {
    if (bus_ != nullptr && dbus_connection_get_is_connected(bus_)) {
        return true;
    }
    if (bus_ != nullptr) {
        leave();
    }
    const bool due = !sinceAttempt_.isValid() || sinceAttempt_.elapsed() >= kRetryInterval.count();
    if (gone_) {
        if (due && !replacedAnnounced_) {
            askLauncher();
        }
    } else if (due) {
        tryToJoin();
    }
    return bus_ != nullptr;
}

void AtspiBusConnection::tryToJoin() {
    if (bus_ != nullptr || gone_ || askingLauncher_) {
        return;
    }
    if (!launcherAnswered_ && !addressWithoutLauncher()) {
        askLauncher();
        return;
    }
    launcherAnswered_ = false;
    // libatspi starts only with a bus: started without one, it would stay without one. Its bus
    // connection is made first on its own, which reads the address anew.
    DBusConnection* bus = atspi_get_a11y_bus();
    // The clock starts after the try: a try that took long is not followed by another at once.
    sinceAttempt_.start();
    if (bus == nullptr) {
        return;
    }
    atspi_init();
    atspi_set_timeout(static_cast<int>(requestTimeout_.count()),
                      static_cast<int>(requestTimeout_.count()));
    bus_ = dbus_connection_ref(bus);
    dbus_connection_add_filter(bus_, &DisconnectFilter::notice, this, nullptr);
    busLogger().notice(QStringLiteral("Reading the programs' fields through the accessibility "
                                      "bus"));
    joined_();
}

void AtspiBusConnection::leave() {
    busLogger().notice(QStringLiteral("The accessibility bus went away; nothing is read through "
                                      "it from now on, and text is pasted"));
    gone_ = true;
    leaving_();
    dbus_connection_remove_filter(bus_, &DisconnectFilter::notice, this);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
    // libatspi keeps its connection and everything it learnt: it is never asked again.
}

void AtspiBusConnection::askLauncher() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (askingLauncher_ || !session.isConnected()) {
        return;
    }
    askingLauncher_ = true;
    auto* call = new QDBusPendingCallWatcher(
        session.asyncCall(QDBusMessage::createMethodCall(kLauncher, QStringLiteral("/org/a11y/bus"),
                                                         kLauncher, QStringLiteral("GetAddress")),
                          static_cast<int>(kLauncherTimeout.count())),
        &context_);
    QObject::connect(call, &QDBusPendingCallWatcher::finished, &context_,
                     [this](QDBusPendingCallWatcher* answered) {
                         answered->deleteLater();
                         askingLauncher_ = false;
                         // The next question waits for the retry interval from here.
                         sinceAttempt_.start();
                         const QDBusPendingReply<QString> reply = *answered;
                         if (reply.isError()) {
                             busLogger().notice(QStringLiteral("No accessibility bus: %{public}s"),
                                                reply.error().message());
                             return;
                         }
                         launcherAnswered(reply.value());
                     });
}

void AtspiBusConnection::launcherAnswered(const QString& address) {
    if (!gone_) {
        // It answers at once now, should libatspi ask it too.
        launcherAnswered_ = true;
        tryToJoin();
        return;
    }
    if (address.isEmpty() || replacedAnnounced_) {
        return;
    }
    replacedAnnounced_ = true;
    if (addressInEnvironment()) {
        busLogger().notice(QStringLiteral("The launcher started a new accessibility bus; this "
                                          "process reads the one AT_SPI_BUS_ADDRESS names"));
        return;
    }
    busLogger().notice(QStringLiteral("The launcher started a new accessibility bus, which only "
                                      "a new process can read"));
    replaced_();
}

} // namespace pemroy
