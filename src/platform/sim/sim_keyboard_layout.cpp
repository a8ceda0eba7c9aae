/*
 * Finds what a key types by looking up the exact key code and modifier mask in one group's table.
 * Scan codes are first mapped to key codes, then typed in the active group.
 */
#include "platform/sim/sim_keyboard_layout.h"

namespace pemroy {

QString SimKeyboardLayout::typedText(quint32 keyCode, quint32 modifierFlags) const {
    return typedTextInGroup(keyCode, modifierFlags, activeGroup_);
}

QString SimKeyboardLayout::typedTextInGroup(quint32 keyCode, quint32 modifierFlags,
                                            int group) const {
    // groupCount() reports 1 even without groups, so group 0 can be asked for while the vector is
    // empty.
    if (group < 0 || group >= int(groups_.size())) {
        return {};
    }
    const Table& table = groups_[std::size_t(group)];
    const auto found = table.find({keyCode, modifierFlags});
    return found == table.end() ? QString() : found->second;
}

QString SimKeyboardLayout::typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const {
    const auto found = keyCodeByScanCode_.find(scanCode);
    return found == keyCodeByScanCode_.end() ? QString() : typedText(found->second, modifierFlags);
}

} // namespace pemroy
