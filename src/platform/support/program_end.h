#pragma once

namespace pemroy {

// How the program ends: the tray's Quit, a logout or `kill`, a restart. The event loop (and
// any loop running inside it, such as an alert's) is left on its next turn, whatever windows
// are open: no window can refuse the end of the program, as one that ignores its close would
// refuse Qt's quit() (a panel the window manager's close only cancels). What the program does
// as it quits follows from QCoreApplication::aboutToQuit.
class ProgramEnd {
public:
    ProgramEnd() = delete;

    // Main thread; does nothing without an application object.
    static void request();
};

} // namespace pemroy
