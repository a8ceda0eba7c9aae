#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

typedef struct DBusConnection DBusConnection;
typedef struct _AtspiApplication AtspiApplication;

namespace pemroy {

// libatspi's connection to the desktop's accessibility bus, followed as the bus goes away and
// comes back (a session's restart of the bus launcher starts a new bus at a new address).
//
// libatspi finds the bus in the environment, on the X display (the root window's AT_SPI_BUS)
// or by asking the launcher on the session bus, with D-Bus's default timeout of 25 s. It is
// let look only where an address is to be had without the launcher; the launcher is asked
// here, without waiting, and libatspi looks once it has answered.
//
// libatspi cannot be told that its bus was replaced: it is ended and started again on the new
// bus. It keeps the applications it met by their bus names for the life of the process, and a
// new bus hands out the same names again (":1.1", ...; the registry's is always the same), so
// the applications it knew are brought over to the new bus, their old objects left behind.
// Main thread only; needs its event loop.
class AtspiBusConnection {
public:
    // How often a bus that could not be reached is tried again when asked: the address the
    // display publishes may be stale (a launcher that ended) until it is published anew.
    static constexpr std::chrono::milliseconds kRetryInterval{5000};
    // How long the launcher may take to answer the question for the bus's address: it starts
    // the bus, maybe itself too. Nothing waits for the answer.
    static constexpr std::chrono::milliseconds kLauncherTimeout{10000};

    // `joined` is called when the bus has been reached (again), `leaving` when the bus went
    // away, before libatspi lets go of it.
    AtspiBusConnection(std::chrono::milliseconds requestTimeout, std::function<void()> joined,
                       std::function<void()> leaving);
    ~AtspiBusConnection();
    AtspiBusConnection(const AtspiBusConnection&) = delete;
    AtspiBusConnection& operator=(const AtspiBusConnection&) = delete;

    // Whether libatspi is on a live bus. A bus that went away is let go of; one not reached is
    // tried again, at most once per retry interval, never waiting for the launcher.
    bool isUp();

private:
    void tryToJoin();
    void leave();
    void askLauncher();
    void adoptFormerApplications(DBusConnection* bus);
    // Tells the connection of its bus's end; defined in the implementation.
    friend struct DisconnectFilter;

    const std::chrono::milliseconds requestTimeout_;
    const std::function<void()> joined_;
    const std::function<void()> leaving_;
    // Receives the session bus's answers and the queued calls.
    QObject context_;
    // libatspi's connection while on a bus (a reference of ours); null otherwise.
    DBusConnection* bus_ = nullptr;
    // Since the last try to reach the bus ended; invalid before the first.
    QElapsedTimer sinceAttempt_;
    bool askingLauncher_ = false;
    bool launcherAnswered_ = false;
    struct ApplicationRef {
        void operator()(AtspiApplication* application) const;
    };
    // The applications libatspi knew on buses that went away; kept, as libatspi's own table
    // keeps them without always holding a reference.
    std::vector<std::unique_ptr<AtspiApplication, ApplicationRef>> formerApplications_;
};

} // namespace pemroy
