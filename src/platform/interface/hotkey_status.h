#pragma once

#include <QString>

namespace pemroy {

// What became of a registration, of installing the event handler, or of handling one event.
enum class HotkeyStatus {
    ok,
    // Returned by an event handler that leaves the event to others.
    eventNotHandled,
    // Another program holds the combination.
    alreadyInUse,
    // The key code has no key on this keyboard, or the modifiers cannot be expressed.
    invalidKey,
    // No window system session to register with (no X display).
    unavailable,
};

// The status as log lines name it.
inline QString hotkeyStatusName(HotkeyStatus status) {
    switch (status) {
    case HotkeyStatus::ok:
        return QStringLiteral("ok");
    case HotkeyStatus::eventNotHandled:
        return QStringLiteral("eventNotHandled");
    case HotkeyStatus::alreadyInUse:
        return QStringLiteral("alreadyInUse");
    case HotkeyStatus::invalidKey:
        return QStringLiteral("invalidKey");
    case HotkeyStatus::unavailable:
        break;
    }
    return QStringLiteral("unavailable");
}

} // namespace pemroy
