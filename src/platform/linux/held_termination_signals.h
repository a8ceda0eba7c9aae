#pragma once

#include <signal.h>

namespace pemroy {

// SIGTERM and SIGHUP (the session ending, `kill`, a service manager), which end the program as
// its Quit does. The program's first instructions hold them back: blocked, a signal that comes
// waits instead of ending the process by its default action while the program's libraries
// load (a tenth of a second and more on a busy machine, before any of the program's code could
// catch it). Whoever catches them then lets them through, and one that waited arrives at once.
// Headers only, without Qt: the program's first instructions run before any library is loaded.
class HeldTerminationSignals {
public:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP};

    HeldTerminationSignals() = delete;

    // For the calling thread and the threads and programs it starts from now on.
    static void holdBack() { sigprocmask(SIG_BLOCK, &set(), nullptr); }
    static void letThrough() { sigprocmask(SIG_UNBLOCK, &set(), nullptr); }

private:
    static const sigset_t& set() {
        static const sigset_t held = [] {
            sigset_t made;
            sigemptyset(&made);
            for (const int signalNumber : kSignals) {
                sigaddset(&made, signalNumber);
            }
            return made;
        }();
        return held;
    }
};

} // namespace pemroy
