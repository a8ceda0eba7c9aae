#pragma once

#include <QtGlobal>

namespace pemroy {

// Modifier bits of a stored hotkey, or-ed together in HotkeyConfiguration::modifierFlags.
inline constexpr quint32 kCommandModifier = 0x100;
inline constexpr quint32 kShiftModifier = 0x200;
inline constexpr quint32 kOptionModifier = 0x800;
inline constexpr quint32 kControlModifier = 0x1000;

// A global hotkey: a virtual key code and the modifier mask that must be held with it.
struct HotkeyConfiguration {
    quint32 keyCode = 0;
    quint32 modifierFlags = 0;

    bool operator==(const HotkeyConfiguration&) const = default;
};

} // namespace pemroy
