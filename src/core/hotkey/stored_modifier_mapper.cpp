/*
 * Translates Qt modifier flags into the stored mask, and a stored mask into label text, testing
 * one bit at a time.
 */
#include "core/hotkey/stored_modifier_mapper.h"

#include "core/models/hotkey_configuration.h"

namespace pemroy {

// Bits are combined independently: Ctrl with Shift gives 0x1000 | 0x200 = 0x1200.
quint32 StoredModifierMapper::carbonFlags(Qt::KeyboardModifiers modifiers) {
    quint32 flags = 0;
    if (modifiers.testFlag(Qt::MetaModifier)) {
        flags |= kCommandModifier;
    }
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        flags |= kShiftModifier;
    }
    if (modifiers.testFlag(Qt::AltModifier)) {
        flags |= kOptionModifier;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        flags |= kControlModifier;
    }
    return flags;
}

// Each label brings its own trailing plus, so a key name can follow directly: 0x1200 gives
// "Ctrl+Shift+".
QString StoredModifierMapper::symbols(quint32 modifierFlags) {
    QString text;
    if ((modifierFlags & kControlModifier) != 0) {
        text += QStringLiteral("Ctrl+");
    }
    if ((modifierFlags & kOptionModifier) != 0) {
        text += QStringLiteral("Alt+");
    }
    if ((modifierFlags & kShiftModifier) != 0) {
        text += QStringLiteral("Shift+");
    }
    if ((modifierFlags & kCommandModifier) != 0) {
        text += QStringLiteral("Super+");
    }
    return text;
}

} // namespace pemroy
