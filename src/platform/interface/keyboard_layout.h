#pragma once

#include <QString>
#include <QtGlobal>

namespace pemroy {

// A snapshot of the keyboard layout in use, for asking which text a key types. A keymap may hold
// several groups (layouts the user switches between, such as Russian and English); one of them
// is active.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The text that the key (a stored virtual key code) types in the active group with the
    // modifiers of a stored mask held, dead keys left uncomposed; empty when the key types
    // nothing or is not on this keyboard.
    virtual QString typedText(quint32 keyCode, quint32 modifierFlags) const = 0;
    // The same in another group: what the very key a registration of this key code grabs types
    // once the user switches to that group. Empty for a group the keymap lacks.
    virtual QString typedTextInGroup(quint32 keyCode, quint32 modifierFlags, int group) const = 0;
    // How many groups the keymap holds (at least 1), and the one in use, counted from 0.
    virtual int groupCount() const = 0;
    virtual int activeGroup() const = 0;
    // The text that the key with this platform key code (the scan code of a keyboard event)
    // types in the layout's active group with the modifiers of a stored mask held and the lock
    // keys as they stand, dead keys left uncomposed; empty when it types nothing or is not on
    // this keyboard. Unlike typedText it needs no stored key code, so the letters of any layout
    // (Greek, Cyrillic, ...) come back.
    virtual QString typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const = 0;
};

} // namespace pemroy
