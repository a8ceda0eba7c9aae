/*
 * Mirrors the desktop's IsEnabled property in atomics, so that isOn() needs no D-Bus round trip.
 * The constructor subscribes to changes first and then sends the first question, whose answer is
 * taken once by takeFirstAnswer(), called from the call's watcher or from whoever asks earlier.
 * Later answers and signals pass through record(), which stores the value and announces a
 * difference. answered_ says that the first question is over, known_ that some value has been
 * recorded; after a failed first question the first is true and the second false, and isOn() then
 * queues another read.
 */
#include "platform/linux/assistive_technology_switch.h"

#include "platform/support/logger.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QPointer>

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

// Set expects its value as a D-Bus variant, hence the QDBusVariant inside the QVariant; a bare
// bool would be sent as a plain boolean and not match the method's signature.
QDBusMessage switchOn() {
    return propertiesCall(QStringLiteral("Set"), {kStatusInterface, kEnabledProperty,
                                                  QVariant::fromValue(QDBusVariant(true))});
}

QDBusMessage getEnabled() {
    return propertiesCall(QStringLiteral("Get"), {kStatusInterface, kEnabledProperty});
}

// Keeps "could not be read" apart from "off": an error, an empty reply or a value that is not a
// boolean gives nothing. A first argument that is no variant ends up there too, as the conversion
// then yields an empty QDBusVariant.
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

// The object's address in hexadecimal keeps the connection name unique among living objects, since
// connectToBus() returns the existing connection for a name already in use. bus_ must stay
// declared before ownConnection_, which reads its name.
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
        // firstRead_ stays empty, so answered_ is never set by takeFirstAnswer(); isOn() remains
        // false and isKnown() is true through its own test of the bus.
        return;
    }
    // Subscribed before the first question goes out, so a change that falls between question and
    // answer is not missed.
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

// Only a connection opened by this object is closed; the process's session bus is shared with
// other users.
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
    // Without a bus no answer can ever come, so "off" is final and nobody should wait for more.
    return answered_.load() || !bus_.isConnected();
}

void AssistiveTechnologySwitch::takeFirstAnswer() {
    if (answered_.load()) {
        return;
    }
    std::optional<bool> enabled;
    {
        const std::lock_guard lock(firstReadMutex_);
        // Tested again under the lock: another thread may have taken the answer, and reset
        // firstRead_, since the check above.
        if (answered_.load() || !firstRead_ || !firstRead_->isFinished()) {
            return;
        }
        enabled = enabledIn(firstRead_->reply());
        // A failed answer leaves known_ false, which is what lets isOn() ask again later.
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
        // Set last, so that a thread which sees it true also finds known_ and on_ settled.
        answered_.store(true);
    }
    // Announced on the main thread, also where the answer is that it is off: whoever waited
    // for the first answer learns that it has come.
    QMetaObject::invokeMethod(
        this, [this] { emit changed(on_.load()); }, Qt::QueuedConnection);
}

QCoro::Task<bool> AssistiveTechnologySwitch::turnOn() {
    if (!bus_.isConnected()) {
        co_return false;
    }
    // The object may be destroyed during either wait. The pointer lives in the coroutine's frame
    // and is tested after each one, before a member is touched.
    const QPointer<AssistiveTechnologySwitch> self(this);
    const QDBusMessage set = co_await answerTo(switchOn());
    if (!self) {
        co_return false;
    }
    if (set.type() != QDBusMessage::ReplyMessage) {
        logger().error(QStringLiteral("The desktop's accessibility support could not be switched "
                                      "on: %{public}s"),
                       set.errorMessage());
        // Falls back on the last known state, as the switch may have been on before the attempt
        // failed.
        co_return isOn();
    }
    // Read back instead of assumed, so the result is what the launcher reports. Should this read
    // fail, on_ keeps its last value and that is returned.
    const QDBusMessage now = co_await answerTo(getEnabled());
    if (!self) {
        co_return false;
    }
    if (const std::optional<bool> enabled = enabledIn(now)) {
        record(*enabled);
    } else {
        logger().notice(QStringLiteral("The desktop's accessibility support could not be read: "
                                       "%{public}s"),
                        now.errorMessage());
    }
    logger().notice(QStringLiteral("The desktop's accessibility support switched on: "
                                   "%{bool,public}d"),
                    on_.load());
    co_return on_.load();
}

// Needs no QPointer, unlike turnOn(): after the wait it uses only the reply and the file's logger,
// no member.
QCoro::Task<std::optional<QString>> AssistiveTechnologySwitch::busAddress() {
    if (!bus_.isConnected()) {
        co_return std::nullopt;
    }
    const QDBusMessage reply = co_await answerTo(QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        logger().error(QStringLiteral("The accessibility bus did not start: %{public}s"),
                       reply.errorMessage());
        co_return std::nullopt;
    }
    const QString address = reply.arguments().constFirst().toString();
    co_return address.isEmpty() ? std::nullopt : std::optional(address);
}

QCoro::Task<QDBusMessage> AssistiveTechnologySwitch::answerTo(const QDBusMessage& message) {
    // Nothing of this object is touched after the wait: it may be gone by then. D-Bus ends the
    // call when its time is up.
    QDBusPendingCallWatcher call(bus_.asyncCall(message, timeoutMs()));
    co_await qCoro(&call, &QDBusPendingCallWatcher::finished);
    // A call that ran out of time comes back as an error message, so callers test the type of the
    // reply.
    co_return call.reply();
}

void AssistiveTechnologySwitch::readLater() {
    // isOn() has set this already, but the signal handlers call here directly; setting it keeps
    // isOn() from queuing a second read meanwhile.
    readPending_.store(true);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(getEnabled(), timeoutMs()), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // Cleared whatever the answer was, so that a failed read does not block the next
                // one.
                readPending_.store(false);
                if (const std::optional<bool> enabled = enabledIn(call->reply())) {
                    record(*enabled);
                }
            });
}

void AssistiveTechnologySwitch::record(bool on) {
    known_.store(true);
    const bool previous = on_.exchange(on);
    // Before the first question is over a change is stored in silence. If a signal says "on" in
    // that time, on_ turns true here, and takeFirstAnswer() later announces it once with the
    // stored value.
    if (answered_.load() && previous != on) {
        logger().notice(QStringLiteral("The desktop's accessibility support is now %{public}s"),
                        on ? QStringLiteral("on") : QStringLiteral("off"));
        emit changed(on);
    }
}

void AssistiveTechnologySwitch::propertiesChanged(const QString& interfaceName,
                                                  const QVariantMap& changedProperties,
                                                  const QStringList& invalidatedProperties) {
    // The signal is shared by the interfaces of the object, so those about another one are passed
    // over.
    if (interfaceName != kStatusInterface) {
        return;
    }
    // The signal either carries the new value or merely names the property as invalidated; in the
    // second case the value has to be asked for.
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
    // No new owner means that the launcher has left the bus. Recording "off" also sets known_, so
    // isOn() does not keep asking while nobody is there. With a new owner the last value stands
    // until its answer comes.
    if (newOwner.isEmpty()) {
        record(false);
    } else {
        readLater();
    }
}

} // namespace pemroy
