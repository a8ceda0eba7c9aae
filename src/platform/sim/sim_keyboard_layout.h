#pragma once

#include "platform/interface/keyboard_layout.h"

#include <map>
#include <utility>

namespace pemroy {

// A keyboard layout given as a table: (key code, modifier mask) -> typed text, and the key code
// of each scan code. Keys and combinations not in the tables type nothing.
class SimKeyboardLayout : public KeyboardLayout {
public:
    using Table = std::map<std::pair<quint32, quint32>, QString>;

    explicit SimKeyboardLayout(Table table, std::map<quint32, quint32> keyCodeByScanCode = {})
        : table_(std::move(table)), keyCodeByScanCode_(std::move(keyCodeByScanCode)) {}

    QString typedText(quint32 keyCode, quint32 modifierFlags) const override;
    QString typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const override;

private:
    Table table_;
    std::map<quint32, quint32> keyCodeByScanCode_;
};

} // namespace pemroy
