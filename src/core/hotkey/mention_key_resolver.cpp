#include "core/hotkey/mention_key_resolver.h"

#include <array>

namespace pemroy {
namespace {

// Linux layouts reach their third level through AltGr rather than Alt, so AltGr follows the
// combinations that other layouts use.
constexpr std::array<quint32, 6> kMasks{
    0,
    kShiftModifier,
    kOptionModifier,
    kShiftModifier | kOptionModifier,
    kAltGraphModifier,
    kShiftModifier | kAltGraphModifier,
};

std::optional<HotkeyConfiguration> atSignInGroup(const KeyboardLayout& layout, int group) {
    const QString atSign = QStringLiteral("@");
    for (const quint32 mask : kMasks) {
        for (quint32 keyCode = 0; keyCode <= 127; ++keyCode) {
            if (layout.typedTextInGroup(keyCode, mask, group) == atSign) {
                return HotkeyConfiguration{keyCode, mask};
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<HotkeyConfiguration>
MentionKeyResolver::resolveAtSignConfiguration(HotkeyBackend& backend) {
    const std::unique_ptr<KeyboardLayout> layout = backend.currentKeyboardLayout();
    if (!layout) {
        return std::nullopt;
    }
    const int active = layout->activeGroup();
    if (const std::optional<HotkeyConfiguration> found = atSignInGroup(*layout, active)) {
        return found;
    }
    // A layout without "@" (Russian, Greek, ...) is usually one of several the user switches
    // between: the key that types it in another group is where the user's fingers look for it,
    // and the grab takes that key in any group.
    for (int group = 0; group < layout->groupCount(); ++group) {
        if (group == active) {
            continue;
        }
        if (const std::optional<HotkeyConfiguration> found = atSignInGroup(*layout, group)) {
            return found;
        }
    }
    return std::nullopt;
}

} // namespace pemroy
