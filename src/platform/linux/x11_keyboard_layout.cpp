/*
 * Answers questions about the keyboard from a snapshot of the server's keymap, active group and
 * locked modifiers, which read() takes once. Lookups go both ways between stored key codes and X
 * keycodes, through the keysyms of x11_key_table, and text comes from simulating a key press on a
 * temporary xkb_state, so no query here changes the real keyboard. A group switch or lock change
 * after read() is not seen; it takes a new read().
 */
#include "platform/linux/x11_keyboard_layout.h"

#include "platform/interface/hotkey_backend.h"
#include "platform/interface/stored_modifiers.h"
#include "platform/linux/x11_key_table.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <limits>

namespace pemroy {
namespace {

// The eight core modifier bits; xkbcommon numbers the real modifiers of a server keymap the
// same way, so its masks of them are X modifier masks.
constexpr std::uint16_t kRealModifiers = 0xFF;
// Usual places of NumLock and AltGr, for keymaps where the keys cannot be found.
constexpr std::uint16_t kFallbackNumLockMask = XCB_MOD_MASK_2;
constexpr std::uint16_t kFallbackLevelThreeMask = XCB_MOD_MASK_5;

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

// One level can carry several keysyms, so all are compared. The array belongs to the keymap and is
// not freed. xkbcommon brings a layout beyond the key's own count back into range, so a key with a
// single group is still found while a later group is active.
bool keyCarries(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout,
                xkb_level_index_t level, xkb_keysym_t keysym) {
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &syms);
    for (int i = 0; i < count; ++i) {
        if (syms[i] == keysym) {
            return true;
        }
    }
    return false;
}

} // namespace

void X11KeyboardLayout::KeymapDeleter::operator()(xkb_keymap* keymap) const {
    xkb_keymap_unref(keymap);
}

std::unique_ptr<X11KeyboardLayout>
X11KeyboardLayout::read(xkb_context* context, xcb_connection_t* connection, std::int32_t deviceId) {
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context, connection, deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        return nullptr;
    }
    // Should the state not be readable, the layout is still usable, with the first group active
    // and no locks on.
    std::uint32_t group = 0;
    std::uint32_t locked = 0;
    if (const StatePtr state{xkb_x11_state_new_from_device(keymap, connection, deviceId)}) {
        group = xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
        locked = xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_LOCKED);
    }
    return std::unique_ptr<X11KeyboardLayout>(new X11KeyboardLayout(keymap, group, locked));
}

X11KeyboardLayout::X11KeyboardLayout(xkb_keymap* keymap, std::uint32_t group,
                                     std::uint32_t lockedModifiers)
    : keymap_(keymap), group_(group), lockedModifiers_(lockedModifiers) {
    // Needs keymap_ and group_ already set, as modifiersOfKey() reads both.
    levelThreeMask_ = modifiersOfKey(XKB_KEY_ISO_Level3_Shift).value_or(kFallbackLevelThreeMask);
    numLockMask_ = modifiersOfKey(XKB_KEY_Num_Lock).value_or(kFallbackNumLockMask);
}

X11KeyboardLayout::~X11KeyboardLayout() = default;

std::optional<std::uint16_t> X11KeyboardLayout::modifiersOfKey(std::uint32_t keysym) const {
    // Press the key on a fresh state and see which real modifiers it sets: that follows the
    // keymap's own actions instead of assuming the usual Mod2 and Mod5.
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_.get());
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap_.get()); keycode <= last;
         ++keycode) {
        if (!keyCarries(keymap_.get(), keycode, group_, 0, keysym)) {
            continue;
        }
        const StatePtr state{xkb_state_new(keymap_.get())};
        if (!state) {
            return std::nullopt;
        }
        // The last argument is the locked group, so the simulated press acts as it would in the
        // group active at read().
        xkb_state_update_mask(state.get(), 0, 0, 0, 0, 0, group_);
        xkb_state_update_key(state.get(), keycode, XKB_KEY_DOWN);
        const auto mask = static_cast<std::uint16_t>(
            xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_EFFECTIVE) & kRealModifiers);
        // A key can carry the keysym and yet set no real modifier; the search then goes on to the
        // next keycode.
        if (mask != 0) {
            return mask;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> X11KeyboardLayout::keycodeForVirtualKeyCode(quint32 keyCode) const {
    const std::optional<quint32> keysym = x11_key_table::keysymForVirtualKeyCode(keyCode);
    if (!keysym) {
        return std::nullopt;
    }
    std::optional<std::uint32_t> best;
    unsigned bestRank = std::numeric_limits<unsigned>::max();
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap_.get());
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap_.get()); keycode <= last;
         ++keycode) {
        const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
        for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
            const xkb_level_index_t levels =
                xkb_keymap_num_levels_for_key(keymap_.get(), keycode, layout);
            for (xkb_level_index_t level = 0; level < levels; ++level) {
                if (!keyCarries(keymap_.get(), keycode, layout, level, *keysym)) {
                    continue;
                }
                // The lowest rank wins: any level of the active group comes before every other
                // group, as long as levels stay below 1000. A digit on the second level of the
                // active group ranks 1 and beats the same digit on the first level of another
                // group, which ranks 1000. On equal rank the strict comparison keeps the lower
                // keycode.
                const unsigned rank = (layout == group_ ? 0U : 1000U) + level;
                if (rank < bestRank) {
                    bestRank = rank;
                    best = keycode;
                }
            }
        }
    }
    return best;
}

std::optional<quint32> X11KeyboardLayout::virtualKeyCodeForKeycode(std::uint32_t keycode) const {
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
    if (layouts == 0) {
        return std::nullopt;
    }
    // Only one group is searched here, unlike in keycodeForVirtualKeyCode(): the active one, or
    // the first when the key has fewer groups.
    const xkb_layout_index_t layout = group_ < layouts ? group_ : 0;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_.get(), keycode, layout);
    // Lower levels come first, but a keysym the table lacks does not end the search: a key with
    // eacute on its first level and 2 on its second gives 19.
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        const xkb_keysym_t* syms = nullptr;
        const int count =
            xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, layout, level, &syms);
        for (int i = 0; i < count; ++i) {
            if (const std::optional<quint32> code =
                    x11_key_table::virtualKeyCodeForKeysym(xkb_keysym_to_lower(syms[i]))) {
                return code;
            }
        }
    }
    return std::nullopt;
}

// Flags without a branch here are ignored. Control with Option gives 0x04 | 0x08 = 0x0C; only
// AltGr's bit is taken from the keymap, the others are fixed.
std::uint16_t X11KeyboardLayout::modifierMask(quint32 modifierFlags) const {
    std::uint16_t mask = 0;
    if ((modifierFlags & kControlModifier) != 0) {
        mask |= XCB_MOD_MASK_CONTROL;
    }
    if ((modifierFlags & kOptionModifier) != 0) {
        mask |= XCB_MOD_MASK_1;
    }
    if ((modifierFlags & kShiftModifier) != 0) {
        mask |= XCB_MOD_MASK_SHIFT;
    }
    if ((modifierFlags & kCommandModifier) != 0) {
        mask |= XCB_MOD_MASK_4;
    }
    if ((modifierFlags & kAltGraphModifier) != 0) {
        mask |= levelThreeMask_;
    }
    return mask;
}

QString X11KeyboardLayout::typedText(quint32 keyCode, quint32 modifierFlags) const {
    return typedTextInGroup(keyCode, modifierFlags, int(group_));
}

QString X11KeyboardLayout::typedTextInGroup(quint32 keyCode, quint32 modifierFlags,
                                            int group) const {
    if (group < 0 || group >= groupCount()) {
        return {};
    }
    // The key is looked up as a registration finds it, in the active group first: the one the
    // X server would hand to the hotkey whichever group is active when it is pressed.
    const std::optional<std::uint32_t> keycode = keycodeForVirtualKeyCode(keyCode);
    if (!keycode) {
        return {};
    }
    // Locks are passed as 0, so a stored hotkey reads the same whether or not CapsLock was on at
    // read(); typedTextOfScanCode() does apply them.
    return textOfKeycode(*keycode, modifierMask(modifierFlags), 0, std::uint32_t(group));
}

int X11KeyboardLayout::groupCount() const {
    // At least 1, so that group 0 passes the range check in typedTextInGroup().
    return std::max(1, int(xkb_keymap_num_layouts(keymap_.get())));
}

QString X11KeyboardLayout::typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const {
    if (scanCode < xkb_keymap_min_keycode(keymap_.get()) ||
        scanCode > xkb_keymap_max_keycode(keymap_.get())) {
        return {};
    }
    return textOfKeycode(scanCode, modifierMask(modifierFlags), lockedModifiers_, group_);
}

QString X11KeyboardLayout::textOfKeycode(std::uint32_t keycode, std::uint32_t depressedModifiers,
                                         std::uint32_t lockedModifiers, std::uint32_t group) const {
    const StatePtr state{xkb_state_new(keymap_.get())};
    if (!state) {
        return {};
    }
    xkb_state_update_mask(state.get(), depressedModifiers, 0, lockedModifiers, 0, 0, group);
    // Dead keys have no text of their own, so they come back empty: never composed.
    std::array<char, 64> buffer{};
    // Returns the length the text needs without its terminator, which can exceed the buffer: for
    // 70 only the 63 bytes before the terminator are used. With Control in the mask, xkbcommon
    // gives control characters, so Control with a yields U+0001.
    const int length = xkb_state_key_get_utf8(state.get(), keycode, buffer.data(), buffer.size());
    if (length <= 0) {
        return {};
    }
    return QString::fromUtf8(buffer.data(), std::min<int>(length, int(buffer.size()) - 1));
}

} // namespace pemroy
