#include "core/hotkey/mention_key_resolver.h"

#include <array>

namespace pemroy {

std::optional<HotkeyConfiguration>
MentionKeyResolver::resolveAtSignConfiguration(HotkeyBackend& backend) {
    const std::unique_ptr<KeyboardLayout> layout = backend.currentKeyboardLayout();
    if (!layout) {
        return std::nullopt;
    }
    // Linux layouts reach their third level through AltGr rather than Alt, so AltGr follows
    // the combinations that other layouts use.
    constexpr std::array<quint32, 6> masks{
        0,
        kShiftModifier,
        kOptionModifier,
        kShiftModifier | kOptionModifier,
        kAltGraphModifier,
        kShiftModifier | kAltGraphModifier,
    };
    const QString atSign = QStringLiteral("@");
    for (const quint32 mask : masks) {
        for (quint32 keyCode = 0; keyCode <= 127; ++keyCode) {
            if (layout->typedText(keyCode, mask) == atSign) {
                return HotkeyConfiguration{keyCode, mask};
            }
        }
    }
    return std::nullopt;
}

} // namespace pemroy
