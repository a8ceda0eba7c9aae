#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

typedef struct DBusConnection DBusConnection;

namespace pemroy {

// libatspi's connection to the desktop's accessibility bus, reached without ever waiting for
// the bus launcher, and watched for the bus's end.
//
// libatspi finds the bus in the environment, on the X display (the root window's AT_SPI_BUS)
// or by asking the launcher on the session bus, with D-Bus's default timeout of 25 s. It is
// let look only where an address is to be had without the launcher; the launcher is asked
// here, without waiting, and libatspi looks once it has answered.
//
// libatspi reads one bus for the life of a process: it keeps every application it met by its
// name on that bus, for good, and a new bus (a session's restart of the launcher starts one, at
// a new address) hands the same names to other programs; started again on the new bus, it
// would send their questions to applications it holds for gone, or to the wrong program. So
// the bus's end is final here: libatspi is left alone, nothing is read through it any more,
// and once the launcher answers again with a bus, only a new process can read that one.
// Main thread only; needs its event loop.
class AtspiBusConnection {
public:
    // How often a bus that could not be reached is tried again when asked: the address the
    // display publishes may be stale (a launcher that ended) until it is published anew.
    static constexpr std::chrono::milliseconds kRetryInterval{5000};
    // How long the launcher may take to answer the question for the bus's address: it starts
    // the bus, maybe itself too. Nothing waits for the answer.
    static constexpr std::chrono::milliseconds kLauncherTimeout{10000};

    // `joined` is called when the bus has been reached; `leaving` when it went away, before
    // anything else happens; `replaced` once, when a launcher answers with a bus after that
    // (main thread, from the event loop).
    AtspiBusConnection(std::chrono::milliseconds requestTimeout, std::function<void()> joined,
                       std::function<void()> leaving, std::function<void()> replaced);
    ~AtspiBusConnection();
    AtspiBusConnection(const AtspiBusConnection&) = delete;
    AtspiBusConnection& operator=(const AtspiBusConnection&) = delete;

    // Whether libatspi is on a live bus. One not reached yet is tried again, at most once per
    // retry interval, never waiting for the launcher; one that went away is not reached again.
    bool isUp();

private:
    void tryToJoin();
    void leave();
    // Asks the launcher for the bus's address without waiting; the answer comes through the
    // event loop.
    void askLauncher();
    void launcherAnswered(const QString& address);
    // Tells the connection of its bus's end; defined in the implementation.
    friend struct DisconnectFilter;

    const std::chrono::milliseconds requestTimeout_;
    const std::function<void()> joined_;
    const std::function<void()> leaving_;
    const std::function<void()> replaced_;
    // Receives the session bus's answers and the queued calls.
    QObject context_;
    // libatspi's connection while on a bus (a reference of ours); null otherwise.
    DBusConnection* bus_ = nullptr;
    // Since the last try to reach the bus (or, once it went away, to hear of a new one) ended;
    // invalid before the first.
    QElapsedTimer sinceAttempt_;
    bool askingLauncher_ = false;
    bool launcherAnswered_ = false;
    // The bus libatspi read went away: it is not reached again in this process.
    bool gone_ = false;
    bool replacedAnnounced_ = false;
};

} // namespace pemroy
