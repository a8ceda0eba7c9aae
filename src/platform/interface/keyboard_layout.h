#pragma once

#include <QString>
#include <QtGlobal>

namespace pemroy {

// A snapshot of the keyboard layout in use, for asking which text a key types.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text that the key (a stored virtual key code) types with the modifiers of a stored
    // mask held, dead keys left uncomposed; empty when the key types nothing or is not on this
    // keyboard.
    virtual QString typedText(quint32 keyCode, quint32 modifierFlags) const = 0;
    // The text that the key with this platform key code (the scan code of a keyboard event)
    // types in the layout's active group with the modifiers of a stored mask held and the lock
    // keys as they stand, dead keys left uncomposed; empty when it types nothing or is not on
    // this keyboard. Unlike typedText it needs no stored key code, so the letters of any layout
    // (Greek, Cyrillic, ...) come back.
    virtual QString typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const = 0;
};

} // namespace pemroy
