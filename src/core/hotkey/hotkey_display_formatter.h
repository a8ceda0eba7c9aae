#pragma once

#include "core/models/hotkey_configuration.h"

#include <QString>

namespace pemroy {

// The one way a hotkey is shown: its modifier labels, then its key's label ("Alt+Space",
// "Ctrl+Alt+T").
class HotkeyDisplayFormatter {
public:
    HotkeyDisplayFormatter() = delete;

    // The key's label; a key without one shows as "Key " and its code ("Key 76").
    static QString keyLabel(quint32 keyCode);
    // StoredModifierMapper::symbols() of the modifiers directly followed by keyLabel().
    static QString displayString(const HotkeyConfiguration& configuration);
};

} // namespace pemroy
