#include "platform/linux/atspi_bus_connection.h"

#include "platform/linux/x11_accessibility_bus_address.h"
#include "platform/support/logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <algorithm>

#include <sys/time.h>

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

// Whether libatspi finds an address without asking the launcher: in its environment, or on
// the X display, where it looks unless the session is Wayland's.
bool addressWithoutLauncher() {
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS")) {
        return true;
    }
    return !qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           !X11AccessibilityBusAddress({}).published().isEmpty();
}

} // namespace

// Told of the bus's end by the connection itself; libatspi is ended on the next turn, not from
// inside libdbus's dispatch.
struct DisconnectFilter {
    static DBusHandlerResult notice(DBusConnection*, DBusMessage* message, void* data) {
        if (dbus_message_is_signal(message, DBUS_INTERFACE_LOCAL, "Disconnected")) {
            auto* connection = static_cast<AtspiBusConnection*>(data);
            QTimer::singleShot(0, &connection->context_, [connection] { connection->isUp(); });
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }
};

void AtspiBusConnection::ApplicationRef::operator()(AtspiApplication* application) const {
    g_object_unref(application);
}

AtspiBusConnection::AtspiBusConnection(std::chrono::milliseconds requestTimeout,
                                       std::function<void()> joined, std::function<void()> leaving)
    : requestTimeout_(requestTimeout), joined_(std::move(joined)), leaving_(std::move(leaving)) {
    // A launcher that starts (again) starts a bus: it is reached without waiting for a request.
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        auto* watcher = new QDBusServiceWatcher(
            kLauncher, session, QDBusServiceWatcher::WatchForRegistration, &context_);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceRegistered, &context_, [this] {
            if (!isUp()) {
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
    if (!sinceAttempt_.isValid() || sinceAttempt_.elapsed() >= kRetryInterval.count()) {
        tryToJoin();
    }
    return bus_ != nullptr;
}

void AtspiBusConnection::tryToJoin() {
    if (bus_ != nullptr) {
        return;
    }
    if (!launcherAnswered_ && !addressWithoutLauncher()) {
        askLauncher();
        sinceAttempt_.start();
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
    const bool again = !formerApplications_.empty();
    atspi_init();
    atspi_set_timeout(static_cast<int>(requestTimeout_.count()),
                      static_cast<int>(requestTimeout_.count()));
    bus_ = dbus_connection_ref(bus);
    dbus_connection_add_filter(bus_, &DisconnectFilter::notice, this, nullptr);
    adoptFormerApplications(bus_);
    if (again) {
        busLogger().notice(QStringLiteral("Reached the accessibility bus again"));
    }
    joined_();
}

void AtspiBusConnection::leave() {
    busLogger().notice(QStringLiteral("The accessibility bus went away; it is followed when it "
                                      "comes back"));
    leaving_();
    // The applications libatspi knows by name: the registry and those on the desktop.
    if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        const auto keep = [this](AtspiApplication* application) {
            const bool known = std::any_of(
                formerApplications_.begin(), formerApplications_.end(),
                [application](const auto& former) { return former.get() == application; });
            if (application != nullptr && !known) {
                formerApplications_.emplace_back(ATSPI_APPLICATION(g_object_ref(application)));
            }
        };
        keep(ATSPI_OBJECT(desktop)->app);
        for (guint index = 0; desktop->children != nullptr && index < desktop->children->len;
             ++index) {
            const auto* child =
                static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, index));
            if (child != nullptr) {
                keep(ATSPI_OBJECT(child)->app);
            }
        }
        g_object_unref(desktop);
    }
    dbus_connection_remove_filter(bus_, &DisconnectFilter::notice, this);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
    atspi_exit();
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
                         if (answered->isError()) {
                             busLogger().notice(QStringLiteral("No accessibility bus: %{public}s"),
                                                answered->error().message());
                             return;
                         }
                         // It answers at once now, should libatspi ask it too.
                         launcherAnswered_ = true;
                         tryToJoin();
                     });
}

void AtspiBusConnection::adoptFormerApplications(DBusConnection* bus) {
    for (const auto& former : formerApplications_) {
        AtspiApplication* application = former.get();
        if (application->bus == bus) {
            continue;
        }
        if (application->bus != nullptr) {
            dbus_connection_unref(application->bus);
        }
        application->bus = dbus_connection_ref(bus);
        if (application->hash != nullptr) {
            g_hash_table_unref(application->hash);
        }
        application->hash = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_object_unref);
        // What it said of itself was another program's, if any has that name now.
        g_clear_pointer(&application->toolkit_name, g_free);
        g_clear_pointer(&application->toolkit_version, g_free);
        g_clear_pointer(&application->atspi_version, g_free);
        application->cache = ATSPI_CACHE_UNDEFINED;
        gettimeofday(&application->time_added, nullptr);
    }
}

} // namespace pemroy
