#pragma once

namespace pemroy {

// How Qt's own accessibility bridge (which puts this program's windows on the accessibility
// bus) starts. Left to itself, it asks the bus launcher, as the event loop starts, whether a
// screen reader or the desktop's switch is on, and waits on the main thread for each answer up
// to D-Bus's 25 s: a launcher that hangs holds the whole program that long, hotkeys and all.
// Told that accessibility is always on, Qt asks neither question and looks the bus up without
// waiting; the windows are on the bus whenever there is one, which a reader of other programs'
// fields can well afford.
class QtAccessibilityStart {
public:
    QtAccessibilityStart() = delete;

    // Before the application object is made. A choice already in the environment is kept.
    static void withoutWaitingForTheLauncher();
};

} // namespace pemroy
