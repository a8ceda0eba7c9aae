#pragma once

#include "platform/interface/stored_modifiers.h"

#include <QtGlobal>

namespace pemroy {

// A global hotkey: a virtual key code and the modifier mask that must be held with it.
struct HotkeyConfiguration {
    quint32 keyCode = 0;
    quint32 modifierFlags = 0;

    bool operator==(const HotkeyConfiguration&) const = default;
};

} // namespace pemroy
