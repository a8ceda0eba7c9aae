#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pemroy {

// Whether the program can run in this session at all. Its hotkeys, its reading of the active
// window and its synthetic keys all go through an X display, and Qt's own start aborts the
// process without one; so the program asks here first and says what is missing instead.
class X11SessionCheck {
public:
    X11SessionCheck() = delete;

    // Nothing when the display accepts a connection; otherwise the message that tells the
    // user why the program cannot start. `display` and `waylandDisplay`: the values of
    // DISPLAY and WAYLAND_DISPLAY (empty when unset); the latter only changes the advice.
    static std::optional<QString> problem(const QByteArray& display,
                                          const QByteArray& waylandDisplay);
    // The same for this process's environment.
    static std::optional<QString> problemInThisSession();
};

} // namespace pemroy
