#pragma once

#include <Qt>

#include <optional>

namespace pemroy {

// The stored virtual key code of a keyboard event's key, for events that carry no platform
// scan code to ask the hotkey backend about (synthesised events, other window systems).
class VirtualKeyCodeMapper {
public:
    VirtualKeyCodeMapper() = delete;

    // Keypad keys are told apart by the keypad modifier; the shifted symbols of a US
    // keyboard give their unshifted key. None for keys that no hotkey can use.
    static std::optional<quint32> fromQtKey(int key, Qt::KeyboardModifiers modifiers);
    // Shift, Ctrl, Alt, AltGr, Super, Meta and the lock keys: pressed alone they only start a
    // combination.
    static bool isModifierKey(int key);
};

} // namespace pemroy
