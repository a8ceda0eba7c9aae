#pragma once

#include "platform/interface/keyboard_layout.h"

#include <map>
#include <utility>

namespace pemroy {

// A keyboard layout given as a table: (key code, modifier mask) -> typed text. Keys and
// combinations not in the table type nothing.
class SimKeyboardLayout : public KeyboardLayout {
public:
    using Table = std::map<std::pair<quint32, quint32>, QString>;

    explicit SimKeyboardLayout(Table table) : table_(std::move(table)) {}

    QString typedText(quint32 keyCode, quint32 modifierFlags) const override;

private:
    Table table_;
};

} // namespace pemroy
