#pragma once

#include "platform/interface/stored_modifiers.h"

#include <QtGlobal>

namespace pemroy {

// A global hotkey: a virtual key code and the modifier mask that must be held with it.
struct HotkeyConfiguration {
    quint32 keyCode = 0;
    quint32 modifierFlags = 0;

    // Whether a modifier other than Shift is held with the key: Shift alone, or no modifier,
    // would take a character or a plain key away from every other program.
    bool hasRequiredModifier() const { return (modifierFlags & ~kShiftModifier) != 0; }

    bool operator==(const HotkeyConfiguration&) const = default;
};

} // namespace pemroy
