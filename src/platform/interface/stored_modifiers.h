#pragma once

#include <QtGlobal>

namespace pemroy {

// Modifier bits of a stored hotkey, as the settings file keeps them; backends translate them
// to the window system's modifiers.
inline constexpr quint32 kCommandModifier = 0x100;
inline constexpr quint32 kShiftModifier = 0x200;
inline constexpr quint32 kOptionModifier = 0x800;
inline constexpr quint32 kControlModifier = 0x1000;
// The right option key, which on Linux layouts is the level-three chooser (AltGr). Only the
// key that types a character is ever registered with it; the user cannot record it.
inline constexpr quint32 kAltGraphModifier = 0x4000;

} // namespace pemroy
