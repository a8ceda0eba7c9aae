#pragma once

#include "platform/interface/keyboard_layout.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace pemroy {

// A keyboard layout given as a table per group: (key code, modifier mask) -> typed text, and
// the key code of each scan code. Keys and combinations not in the tables type nothing.
class SimKeyboardLayout : public KeyboardLayout {
public:
    using Table = std::map<std::pair<quint32, quint32>, QString>;

    // One group.
    explicit SimKeyboardLayout(Table table, std::map<quint32, quint32> keyCodeByScanCode = {})
        : SimKeyboardLayout(std::vector<Table>{std::move(table)}, 0, std::move(keyCodeByScanCode)) {
    }
    // Several groups, of which `activeGroup` types now; no group at all types nothing.
    SimKeyboardLayout(std::vector<Table> groups, int activeGroup,
                      std::map<quint32, quint32> keyCodeByScanCode = {})
        : groups_(std::move(groups)), activeGroup_(activeGroup),
          keyCodeByScanCode_(std::move(keyCodeByScanCode)) {}

    QString typedText(quint32 keyCode, quint32 modifierFlags) const override;
    QString typedTextInGroup(quint32 keyCode, quint32 modifierFlags, int group) const override;
    int groupCount() const override { return std::max(1, int(groups_.size())); }
    int activeGroup() const override { return activeGroup_; }
    QString typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const override;

private:
    std::vector<Table> groups_;
    int activeGroup_ = 0;
    std::map<quint32, quint32> keyCodeByScanCode_;
};

} // namespace pemroy
