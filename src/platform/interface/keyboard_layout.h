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
};

} // namespace pemroy
