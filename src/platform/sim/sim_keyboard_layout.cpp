#include "platform/sim/sim_keyboard_layout.h"

namespace pemroy {

QString SimKeyboardLayout::typedText(quint32 keyCode, quint32 modifierFlags) const {
    const auto found = table_.find({keyCode, modifierFlags});
    return found == table_.end() ? QString() : found->second;
}

QString SimKeyboardLayout::typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const {
    const auto found = keyCodeByScanCode_.find(scanCode);
    return found == keyCodeByScanCode_.end() ? QString() : typedText(found->second, modifierFlags);
}

} // namespace pemroy
