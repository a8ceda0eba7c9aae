#include "platform/linux/assistive_technology_switch.h"

#include "platform/support/logger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace pemroy {
namespace {

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kStatusInterface = QStringLiteral("org.a11y.Status");
const QString kEnabledProperty = QStringLiteral("IsEnabled");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

const Logger& logger() {
    static const Logger log(QStringLiteral("AssistiveTechnologySwitch"));
    return log;
}

QDBusMessage propertiesCall(const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kService, kPath, kPropertiesInterface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage getEnabled() {
    return propertiesCall(QStringLiteral("Get"), {kStatusInterface, kEnabledProperty});
}

std::optional<bool> enabledIn(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

int timeoutMs() {
    return int(AssistiveTechnologySwitch::kRequestTimeout.count());
}

QDBusConnection connectionTo(const QString& address, const QString& name) {
    return address.isEmpty() ? QDBusConnection::sessionBus()
                             : QDBusConnection::connectToBus(address, name);
}

} // namespace

AssistiveTechnologySwitch::AssistiveTechnologySwitch(const QString& sessionBusAddress,
                                                     QObject* parent)
    : QObject(parent),
      bus_(connectionTo(
          sessionBusAddress,
          QStringLiteral("pemroy-assistive-technology-%1").arg(quintptr(this), 0, 16))),
      ownConnection_(sessionBusAddress.isEmpty() ? QString() : bus_.name()) {
    if (!bus_.isConnected()) {
        logger().notice(QStringLiteral("No session bus: the desktop's accessibility support "
                                       "counts as off"));
        return;
    }
    bus_.connect(kService, kPath, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    // A launcher that starts (again) reads the desktop's setting, which may have changed
    // meanwhile; none at all means no accessibility.
    auto* watcher =
        new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            &AssistiveTechnologySwitch::ownerChanged);
    // Asked now, and never waited for: the launcher may be slow to start, or hung.
    firstRead_ = bus_.asyncCall(getEnabled(), timeoutMs());
    auto* first = new QDBusPendingCallWatcher(*firstRead_, this);
    connect(first, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        takeFirstAnswer();
    });
}

AssistiveTechnologySwitch::~AssistiveTechnologySwitch() {
    if (!ownConnection_.isEmpty()) {
        QDBusConnection::disconnectFromBus(ownConnection_);
    }
}

bool AssistiveTechnologySwitch::isOn() {
    takeFirstAnswer();
    // A launcher that did not answer in time is asked again, but never waited for.
    if (answered_.load() && !known_.load() && bus_.isConnected() && !readPending_.exchange(true)) {
        QMetaObject::invokeMethod(this, &AssistiveTechnologySwitch::readLater,
                                  Qt::QueuedConnection);
    }
    return on_.load();
}

bool AssistiveTechnologySwitch::isKnown() {
    takeFirstAnswer();
    return answered_.load() || !bus_.isConnected();
}

void AssistiveTechnologySwitch::takeFirstAnswer() {
    if (answered_.load()) {
        return;
    }
    std::optional<bool> enabled;
    {
        const std::lock_guard lock(firstReadMutex_);
        if (answered_.load() || !firstRead_ || !firstRead_->isFinished()) {
            return;
        }
        enabled = enabledIn(firstRead_->reply());
        if (!enabled) {
            logger().notice(QStringLiteral("The desktop's accessibility support could not be "
                                           "read: %{public}s"),
                            firstRead_->error().message());
        }
        firstRead_.reset();
        // A change announced meanwhile is newer than this answer.
        if (enabled && !known_.exchange(true)) {
            on_.store(*enabled);
        }
        answered_.store(true);
    }
    // Announced on the main thread, also where the answer is that it is off: whoever waited
    // for the first answer learns that it has come.
    QMetaObject::invokeMethod(
        this, [this] { emit changed(on_.load()); }, Qt::QueuedConnection);
}

bool AssistiveTechnologySwitch::turnOn() {
    if (!bus_.isConnected()) {
        return false;
    }
    const QDBusMessage set =
        bus_.call(propertiesCall(QStringLiteral("Set"), {kStatusInterface, kEnabledProperty,
                                                         QVariant::fromValue(QDBusVariant(true))}),
                  QDBus::Block, timeoutMs());
    if (set.type() != QDBusMessage::ReplyMessage) {
        logger().error(QStringLiteral("The desktop's accessibility support could not be switched "
                                      "on: %{public}s"),
                       set.errorMessage());
        return isOn();
    }
    if (const std::optional<bool> now = read()) {
        record(*now);
    }
    logger().notice(QStringLiteral("The desktop's accessibility support switched on: "
                                   "%{bool,public}d"),
                    on_.load());
    return on_.load();
}

std::optional<QString> AssistiveTechnologySwitch::busAddress() {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    const QDBusMessage reply =
        bus_.call(QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.a11y.Bus"),
                                                 QStringLiteral("GetAddress")),
                  QDBus::Block, timeoutMs());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        logger().error(QStringLiteral("The accessibility bus did not start: %{public}s"),
                       reply.errorMessage());
        return std::nullopt;
    }
    const QString address = reply.arguments().constFirst().toString();
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

std::optional<bool> AssistiveTechnologySwitch::read() const {
    if (!bus_.isConnected()) {
        return std::nullopt;
    }
    const QDBusMessage reply = bus_.call(getEnabled(), QDBus::Block, timeoutMs());
    const std::optional<bool> enabled = enabledIn(reply);
    if (!enabled) {
        logger().notice(QStringLiteral("The desktop's accessibility support could not be read: "
                                       "%{public}s"),
                        reply.errorMessage());
    }
    return enabled;
}

void AssistiveTechnologySwitch::readLater() {
    readPending_.store(true);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(getEnabled(), timeoutMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                readPending_.store(false);
                if (const std::optional<bool> enabled = enabledIn(call->reply())) {
                    record(*enabled);
                }
            });
}

void AssistiveTechnologySwitch::record(bool on) {
    known_.store(true);
    const bool previous = on_.exchange(on);
    if (answered_.load() && previous != on) {
        logger().notice(QStringLiteral("The desktop's accessibility support is now %{public}s"),
                        on ? QStringLiteral("on") : QStringLiteral("off"));
        emit changed(on);
    }
}

void AssistiveTechnologySwitch::propertiesChanged(const QString& interfaceName,
                                                  const QVariantMap& changedProperties,
                                                  const QStringList& invalidatedProperties) {
    if (interfaceName != kStatusInterface) {
        return;
    }
    if (const auto found = changedProperties.constFind(kEnabledProperty);
        found != changedProperties.cend()) {
        record(found->toBool());
    } else if (invalidatedProperties.contains(kEnabledProperty)) {
        readLater();
    }
}

void AssistiveTechnologySwitch::ownerChanged(const QString& service, const QString& oldOwner,
                                             const QString& newOwner) {
    static_cast<void>(service);
    static_cast<void>(oldOwner);
    if (newOwner.isEmpty()) {
        record(false);
    } else {
        readLater();
    }
}

} // namespace pemroy
