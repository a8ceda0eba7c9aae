#pragma once

#include "platform/interface/keyboard_layout.h"

#include <cstdint>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xcb_connection_t;

namespace pemroy {

// The X server's keyboard mapping and active layout group, read once: which X keycode a
// stored key code denotes, which X modifier bits a stored mask needs, and what a key types.
class X11KeyboardLayout : public KeyboardLayout {
public:
    // Null when the server's keymap cannot be read.
    static std::unique_ptr<X11KeyboardLayout>
    read(xkb_context* context, xcb_connection_t* connection, std::int32_t deviceId);
    ~X11KeyboardLayout() override;

    QString typedText(quint32 keyCode, quint32 modifierFlags) const override;
    QString typedTextInGroup(quint32 keyCode, quint32 modifierFlags, int group) const override;
    int groupCount() const override;
    int activeGroup() const override { return int(group_); }
    // The scan code is the X keycode; the lock keys are as they stood when the layout was read.
    QString typedTextOfScanCode(quint32 scanCode, quint32 modifierFlags) const override;

    // The key that carries the stored key code's keysym, preferring the active group and the
    // lowest level (so "0" on a layout that types it with Shift still finds its key).
    std::optional<std::uint32_t> keycodeForVirtualKeyCode(quint32 keyCode) const;
    // The stored key code of an X key: its keysym on the lowest level that has one.
    std::optional<quint32> virtualKeyCodeForKeycode(std::uint32_t keycode) const;
    // X modifier bits for a stored mask: control, option (Alt, Mod1), shift, command (Super,
    // Mod4) and AltGr (the layout's level-three modifier). Other bits are ignored.
    std::uint16_t modifierMask(quint32 modifierFlags) const;
    // The bit NumLock sets, so that grabs can ignore it.
    std::uint16_t numLockMask() const { return numLockMask_; }

private:
    struct KeymapDeleter {
        void operator()(xkb_keymap* keymap) const;
    };

    X11KeyboardLayout(xkb_keymap* keymap, std::uint32_t group, std::uint32_t lockedModifiers);
    // The text of an X key in the group with these X modifier bits held.
    QString textOfKeycode(std::uint32_t keycode, std::uint32_t depressedModifiers,
                          std::uint32_t lockedModifiers, std::uint32_t group) const;
    // The real modifier bits that holding (or locking) the key with this keysym sets.
    std::optional<std::uint16_t> modifiersOfKey(std::uint32_t keysym) const;

    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap_;
    std::uint32_t group_ = 0;
    // CapsLock, NumLock and the like, as the keyboard had them locked.
    std::uint32_t lockedModifiers_ = 0;
    std::uint16_t levelThreeMask_ = 0;
    std::uint16_t numLockMask_ = 0;
};

} // namespace pemroy
