#pragma once

#include <signal.h>

namespace pemroy {

// SIGTERM, SIGHUP and SIGINT (the session ending, `kill`, a service manager, Ctrl+C in the
// terminal that runs the program), which end the program as its Quit does. The program's first
// instructions hold them back: blocked, a signal that comes waits instead of ending the process
// by its default action while the program's libraries load (a tenth of a second and more on a
// busy machine, before any of the program's code could catch it). Whoever catches them then
// lets them through, and one that waited arrives at once.
// Headers only, without Qt and without the C++ library (no static that needs a guard): the
// program's first instructions run before any library but the C library is loaded.
class HeldTerminationSignals {
public:
    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

    HeldTerminationSignals() = delete;

    // For the calling thread and the threads and programs it starts from now on.
    static void holdBack() {
        const sigset_t held = set();
        sigprocmask(SIG_BLOCK, &held, nullptr);
    }
    static void letThrough() {
        const sigset_t held = set();
        sigprocmask(SIG_UNBLOCK, &held, nullptr);
    }

private:
    static sigset_t set() {
        sigset_t made;
        sigemptyset(&made);
        for (const int signalNumber : kSignals) {
            sigaddset(&made, signalNumber);
        }
        return made;
    }
};

} // namespace pemroy
