#include "platform/sim/sim_keyboard_layout.h"

namespace pemroy {

QString SimKeyboardLayout::typedText(quint32 keyCode, quint32 modifierFlags) const {
    const auto found = table_.find({keyCode, modifierFlags});
    return found == table_.end() ? QString() : found->second;
}

} // namespace pemroy
