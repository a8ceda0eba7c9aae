#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

namespace pemroy {

// The desktop's switch for assistive technologies: the property IsEnabled of org.a11y.Status,
// which the accessibility bus launcher of at-spi2-core serves on the session bus (service
// org.a11y.Bus, object /org/a11y/bus) and keeps in the desktop's settings (GNOME's
// org.gnome.desktop.interface toolkit-accessibility). Some programs put their fields on the
// accessibility bus only while it is on: firefox follows it while it runs, Qt 6 programs read it
// when they start. GTK programs are on the bus either way.
//
// The state is asked of the launcher as the object is made, without waiting for the answer,
// then followed through the launcher's change signal and its comings and goings, so asking
// costs no round trip and never waits for the launcher. Off until the launcher has answered,
// and while no launcher answers; a question asked meanwhile asks the launcher again without
// waiting. The first answer (or the first question's running out) is announced, and so is
// every answer that differs.
class AssistiveTechnologySwitch : public QObject {
    Q_OBJECT

public:
    // How long one question to the launcher may take: the session bus starts it on demand.
    static constexpr std::chrono::milliseconds kRequestTimeout{2000};

    // sessionBusAddress: the D-Bus session bus to ask; empty for the process's own.
    explicit AssistiveTechnologySwitch(const QString& sessionBusAddress = {},
                                       QObject* parent = nullptr);
    ~AssistiveTechnologySwitch() override;

    // Safe from any thread; answers from what is known at once.
    bool isOn();
    // Whether the launcher's first answer has come, or the first question ran out of time:
    // isOn() is what the desktop said rather than a guess. Safe from any thread.
    bool isKnown();
    // Switches it on for the whole desktop (the launcher keeps it in the desktop's settings).
    // Whether it is on then. Main thread; the launcher's answers are waited for without holding
    // the thread (a hung launcher gives none for the request's time).
    QCoro::Task<bool> turnOn();
    // The accessibility bus's address; the launcher starts the bus where it does not run yet,
    // and then publishes the address on the X display. Nothing when it gives none in time.
    // Main thread, waited for as turnOn() is.
    QCoro::Task<std::optional<QString>> busAddress();

signals:
    // The state changed, by this process or another. Main thread.
    void changed(bool on);

private slots:
    void propertiesChanged(const QString& interfaceName, const QVariantMap& changedProperties,
                           const QStringList& invalidatedProperties);
    void ownerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);

private:
    // The launcher's answer to the message, or the error that stood for it.
    QCoro::Task<QDBusMessage> answerTo(const QDBusMessage& message);
    // Takes the first question's answer if it has come, also before the event loop delivered
    // it (an early question at the start).
    void takeFirstAnswer();
    // Reads again without waiting; the answer is recorded when it comes. Main thread.
    void readLater();
    // An answer of the launcher; announced when it differs from what was answered before.
    void record(bool on);

    QDBusConnection bus_;
    // The name of the connection this object opened; empty for the process's session bus.
    QString ownConnection_;
    std::mutex firstReadMutex_;
    // The first question, until its answer has been taken.
    std::optional<QDBusPendingCall> firstRead_;
    // The first question is over: answered, or run out of time.
    std::atomic<bool> answered_{false};
    // The launcher has told the state.
    std::atomic<bool> known_{false};
    std::atomic<bool> readPending_{false};
    std::atomic<bool> on_{false};
};

} // namespace pemroy
