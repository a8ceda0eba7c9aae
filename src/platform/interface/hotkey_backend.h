#pragma once

#include "platform/interface/hotkey_status.h"
#include "platform/interface/keyboard_layout.h"
#include "platform/interface/stored_modifiers.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// What a registration is known by: the same signature for all of a program's hotkeys and an
// id that several registrations may share.
struct HotkeyIdentifier {
    quint32 signature = 0;
    quint32 id = 0;

    bool operator==(const HotkeyIdentifier&) const = default;
};

struct HotkeyEvent {
    // lost: the registration's grab was taken by another program while the program had let it
    // go for a moment; the backend keeps trying to take it back, and no key events come until
    // it has. regained: it has.
    enum class Kind { pressed, released, lost, regained };

    Kind kind = Kind::pressed;
    // None when the event's identifier could not be read.
    std::optional<HotkeyIdentifier> identifier;
};

// One registration that succeeded is known by its handle until it is unregistered.
using HotkeyHandle = quint64;

struct HotkeyRegistration {
    HotkeyStatus status = HotkeyStatus::ok;
    std::optional<HotkeyHandle> handle;
};

// System-wide hotkeys and the keyboard layout. Keys and modifiers are given as stored
// (virtual key codes, modifier masks command 0x100, shift 0x200, option 0x800, control
// 0x1000, plus kAltGraphModifier); the backend translates them. Main thread only: events
// reach the handler on the main thread, one at a time, press and release once per
// keystroke however long the key is held.
class HotkeyBackend {
public:
    // Returns ok, or eventNotHandled to leave the event to others where the system allows it.
    using EventHandler = std::function<HotkeyStatus(const HotkeyEvent&)>;

    virtual ~HotkeyBackend() = default;

    // Starts delivering events of registered hotkeys to the handler (one handler at a time,
    // replacing any earlier one). Returns ok, or the status that says why events cannot be
    // delivered.
    virtual HotkeyStatus installEventHandler(EventHandler handler) = 0;
    virtual void removeEventHandler() = 0;

    // Grabs the combination system-wide: events of it reach the handler, not other programs.
    virtual HotkeyRegistration registerHotkey(quint32 keyCode, quint32 modifierFlags,
                                              HotkeyIdentifier identifier) = 0;
    // Unknown handles are ignored.
    virtual void unregisterHotkey(HotkeyHandle handle) = 0;

    // The layout in use now, or null when none can be read.
    virtual std::unique_ptr<KeyboardLayout> currentKeyboardLayout() = 0;

    // The stored virtual key code of the key with this platform key code (the scan code of
    // a keyboard event), when the backend knows it.
    virtual std::optional<quint32> virtualKeyCodeForScanCode(quint32 scanCode) = 0;

    // Lets the keys reach the window that has the focus while a hotkey is still held, where
    // holding a hotkey takes the whole keyboard (an X11 key grab): for a window of the program
    // that takes keys, which then also gets the held keys' repeats. The held keys' releases
    // are still delivered. Nothing happens when no hotkey is held. A synthetic chord for
    // another application needs none of this: the key poster takes it past the grab.
    virtual void yieldKeyboard() = 0;

    // The modifiers (a stored mask) of the hotkeys whose key is held down now, yielded or not;
    // 0 while none is. A window that takes keys while a hotkey is held reads them without these:
    // the user is still holding the chord, not asking for a shortcut.
    virtual quint32 heldHotkeyModifiers() const = 0;
};

} // namespace pemroy
