#pragma once

#include "platform/interface/key_chord.h"
#include "platform/interface/target_window.h"

#include <memory>

namespace pemroy {

// The key-down and key-up of one chord, created ahead and posted separately so the caller can
// pause between them. Posting has no result: whether an application reacted is not known.
class SyntheticKeyStroke {
public:
    virtual ~SyntheticKeyStroke() = default;
    // Presses the chord's modifiers and key. Modifiers the user is holding are released first so
    // they do not change the chord.
    virtual void postKeyDown() = 0;
    // The same, only while `window` has the keyboard focus: the check and the press are one
    // step for the desktop, so a window the user switches to meanwhile cannot get the keys.
    // False, nothing pressed, when the window does not have the focus.
    virtual bool postKeyDownWhileFocused(const TargetWindow& window) = 0;
    // Releases the key and the chord's modifiers, then presses again what postKeyDown released.
    virtual void postKeyUp() = 0;
};

// Synthetic keyboard input into whatever has the keyboard focus. Main thread only.
class KeyEventPoster {
public:
    virtual ~KeyEventPoster() = default;

    // Whether this process may post keyboard events; never asks the user.
    virtual bool isPostingAllowed() = 0;
    // The same, after asking the user where the desktop asks.
    virtual bool requestPostingAccess() = 0;
    // Null when the events cannot be created (no display, no key for the letter).
    virtual std::unique_ptr<SyntheticKeyStroke> createKeyStroke(const KeyChord& chord) = 0;
    // Whether a key of the keyboard is down now, held by the user or by another program. A
    // chord posted while a hotkey is held goes past the hotkey's grab to the application, but
    // the modifiers the user holds may still be part of it.
    virtual bool isAnyKeyDown() = 0;
    // Whether a key that one of the program's own hotkeys took is down still (the hotkey,
    // Escape or Return that ended a recording, its registration gone since or not), or a
    // modifier pressed with it. Until that key is up its grab has the keyboard: a chord posted
    // meanwhile may go to the grab instead of the window, and the window that has the focus is
    // told it lost it, and that it got it back as the key comes up. False when the keyboard
    // cannot be read.
    virtual bool isHotkeyHeld() = 0;
};

} // namespace pemroy
