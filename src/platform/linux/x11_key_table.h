#pragma once

#include <QtGlobal>

#include <optional>

namespace pemroy::x11_key_table {

// The one translation between stored virtual key codes and X keysyms. Letters map to their
// lower-case keysyms, which is what a key's first level carries.
std::optional<quint32> keysymForVirtualKeyCode(quint32 keyCode);
std::optional<quint32> virtualKeyCodeForKeysym(quint32 keysym);

} // namespace pemroy::x11_key_table
