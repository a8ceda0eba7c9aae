#pragma once

#include <QString>
#include <Qt>

namespace pemroy {

// Modifier flags of keyboard events to the stored modifier mask (command 0x100, shift 0x200,
// option 0x800, control 0x1000), and a mask to the modifier labels that start a hotkey's
// display text.
class StoredModifierMapper {
public:
    StoredModifierMapper() = delete;

    // Ctrl to control, Alt to option, Shift to shift, Super (Meta) to command; every other
    // flag (keypad, AltGr's group switch) is ignored.
    static quint32 carbonFlags(Qt::KeyboardModifiers modifiers);
    // "Ctrl+", "Alt+", "Shift+", "Super+" for the bits set, in exactly this order; other bits
    // are ignored, so 0 gives an empty text.
    static QString symbols(quint32 modifierFlags);
};

} // namespace pemroy
