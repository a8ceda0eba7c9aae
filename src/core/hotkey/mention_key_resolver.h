#pragma once

#include "core/models/hotkey_configuration.h"
#include "platform/interface/hotkey_backend.h"

#include <optional>

namespace pemroy {

// Finds the key that types "@" on the keyboard layout in use.
class MentionKeyResolver {
public:
    MentionKeyResolver() = delete;

    // The key code and the modifiers that type "@", searched with no modifier, Shift, Option,
    // Shift+Option, AltGr and Shift+AltGr in this order and key codes 0 to 127 within each,
    // so a layout that types it unshifted and shifted gives the unshifted key. The active group
    // of the keymap is searched first, then the others in their order. None when the backend
    // can read no layout or no key of any group types it.
    static std::optional<HotkeyConfiguration> resolveAtSignConfiguration(HotkeyBackend& backend);
};

} // namespace pemroy
