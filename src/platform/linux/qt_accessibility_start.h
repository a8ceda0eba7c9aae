#pragma once

#include <QObject>

namespace pemroy {

// How Qt's own accessibility bridge (which puts this program's windows on the accessibility
// bus) starts. Left to itself, it asks the bus launcher, as the event loop starts, whether a
// screen reader or the desktop's switch is on, and waits on the main thread for each answer up
// to D-Bus's 25 s: a launcher that hangs holds the whole program that long, hotkeys and all.
// Told that accessibility is always on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), Qt asks neither
// question and looks the bus up without waiting; the windows are on the bus whenever there is
// one, which a reader of other programs' fields can well afford.
//
// Qt reads that variable once, when its bridge first meets the launcher: at the bridge's making
// when the launcher is on the session bus, else when it comes. The variable is this program's
// choice, not the user's, so it is taken out of the environment as soon as Qt has read it: the
// programs this one starts (its restarted copy, the desktop's settings) never inherit it.
// Main thread only.
class QtAccessibilityStart : public QObject {
    Q_OBJECT

public:
    // Before the application object is made: puts the variable into the environment, unless the
    // user chose a value there, which is kept. Whether it put it.
    static bool withoutWaitingForTheLauncher();

    // Once the application object is made, when withoutWaitingForTheLauncher() put the
    // variable: has Qt make its bridge now, and takes the variable out once Qt has read it.
    explicit QtAccessibilityStart(QObject* parent = nullptr);

private:
    // On the next turn of the event loop, after Qt's own handling of what was just heard.
    void forgetAfterQt();
};

} // namespace pemroy
