/*
 * Posts key chords as XTEST events, lifting modifiers that are held at the time and putting them
 * back afterwards. A stroke is created only once its keys have keycodes, and it then owns an X
 * connection until it is destroyed. The key-down releases the held modifiers, sends the chord and
 * remembers what it released; the key-up sends the chord's releases and presses those modifiers
 * again. While a hotkey's grab has the keyboard, the chord goes through the GrabPassage first, but
 * the held modifiers are still handled on the stroke's own connection.
 */
#include "platform/linux/xtest_key_event_poster.h"

#include "platform/linux/x11_keyboard_focus.h"
#include "platform/linux/xtest_display.h"

#include <algorithm>
#include <array>
#include <vector>

// Xlib defines macros (Bool, None, Status) that clash with Qt: include it last.
#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace pemroy {
namespace {

using KeyState = std::array<char, 32>;

// The server's view of the keyboard at this moment, one bit per keycode: 32 bytes for 256 codes.
// Keys pressed through XTEST show in it like any others.
KeyState keyState(Display* display) {
    KeyState state{};
    XQueryKeymap(display, state.data());
    return state;
}

// Keycode 50, for example, is bit 2 of byte 6.
bool isDown(const KeyState& state, KeyCode code) {
    return (state[code / 8] & (1 << (code % 8))) != 0;
}

// Keys that change what another key types: Shift, Control and the Mod1 to Mod5 rows, except
// the lock keys (pressing one again would toggle its lock).
std::vector<KeyCode> modifierKeys(Display* display) {
    std::vector<KeyCode> keys;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) {
        return keys;
    }
    for (int row = 0; row < 8; ++row) {
        if (row == LockMapIndex) {
            continue;
        }
        for (int column = 0; column < map->max_keypermod; ++column) {
            // The map is one flat array of eight rows with max_keypermod places each, and unused
            // places hold 0. With four places per row, the second key of row 2 is at index 9.
            const KeyCode code = map->modifiermap[row * map->max_keypermod + column];
            if (code == 0) {
                continue;
            }
            // Lock keys are told by their symbol, because Num Lock usually sits in one of the Mod
            // rows, where skipping the Lock row does not catch it.
            const KeySym symbol = XkbKeycodeToKeysym(display, code, 0, 0);
            if (symbol == XK_Num_Lock || symbol == XK_Caps_Lock || symbol == XK_Scroll_Lock ||
                symbol == XK_Shift_Lock) {
                continue;
            }
            // A key may be listed in several rows; keeping it once means it is released and
            // pressed again once.
            if (std::find(keys.begin(), keys.end(), code) == keys.end()) {
                keys.push_back(code);
            }
        }
    }
    XFreeModifiermap(map);
    return keys;
}

using Keys = std::vector<std::pair<std::uint8_t, bool>>;

// One chord on one connection. down_ is set only after the chord's presses went out, so a key-up
// without a key-down sends nothing; released_ holds the modifiers to be pressed again.
class XTestKeyStroke : public SyntheticKeyStroke {
public:
    XTestKeyStroke(std::unique_ptr<XTestDisplay> display, KeyCode key,
                   std::vector<KeyCode> chordModifiers, XTestKeyEventPoster::GrabPassage passage)
        : display_(std::move(display)), key_(key), chordModifiers_(std::move(chordModifiers)),
          passage_(std::move(passage)) {}

    ~XTestKeyStroke() override {
        // Never leave a key of ours down.
        if (down_) {
            postKeyUp();
        }
    }

    void postKeyDown() override { press(0); }

    bool postKeyDownWhileFocused(const TargetWindow& window) override {
        // To press(), 0 means whichever window has the focus, so a target without a window is
        // refused here instead of being typed into another one.
        return window.window != 0 && press(static_cast<std::uint32_t>(window.window));
    }

    void postKeyUp() override {
        if (!down_) {
            return;
        }
        Display* display = display_->get();
        // Releases run in reverse: for Control+Shift+V, V comes up first, then Shift, then
        // Control, so V's release still carries its modifiers.
        Keys chord{{key_, false}};
        for (auto code = chordModifiers_.rbegin(); code != chordModifiers_.rend(); ++code) {
            chord.emplace_back(*code, false);
        }
        // No window is asked for here, since the keys must come up even if the focus has moved
        // since the key-down. If the grab has ended or the passage refuses, they are released from
        // this connection.
        if (!passageHeld() || !passage_.post(chord, 0)) {
            postHere(chord);
        }
        // Under a hotkey's grab these go to the grab, which is all they need: the modifiers'
        // state is the server's, and a key event carries it.
        pressReleasedAgain(display);
        down_ = false;
    }

private:
    // Presses the chord into `onlyInto` while it has the focus (0: whichever window has it).
    bool press(std::uint32_t onlyInto) {
        // A second key-down before the key-up sends nothing and counts as done.
        if (down_) {
            return true;
        }
        Display* display = display_->get();
        Keys chord;
        for (const KeyCode code : chordModifiers_) {
            chord.emplace_back(code, true);
        }
        chord.emplace_back(key_, true);
        if (passageHeld()) {
            // The grab takes the modifiers' releases, wherever the focus is.
            releaseHeldModifiers(display);
            if (passage_.post(chord, onlyInto)) {
                down_ = true;
                return true;
            }
            // The chord did not go out, so the modifiers go back down at once. This also empties
            // released_ before the fallback below takes its own reading.
            pressReleasedAgain(display);
            // Refused past the grab only where the window lacks the focus; else sent from here.
            if (onlyInto != 0) {
                return false;
            }
        }
        // Releasing the modifiers and sending the chord form one step, handed to
        // whileKeyboardWindow as a whole when a window is asked for.
        const auto send = [this, display, &chord] {
            releaseHeldModifiers(display);
            postHere(chord);
        };
        if (onlyInto == 0) {
            send();
        } else if (!X11KeyboardFocus(XGetXCBConnection(display), DefaultRootWindow(display))
                        .whileKeyboardWindow(onlyInto, send)) {
            return false;
        }
        down_ = true;
        return true;
    }

    // The passage's functions are optional; without held or post, the stroke sends its keys
    // itself.
    bool passageHeld() const { return passage_.held && passage_.post && passage_.held(); }

    // Releases the modifiers held now, so they do not change the chord; only releases that took
    // effect are undone later.
    void releaseHeldModifiers(Display* display) {
        const KeyState before = keyState(display);
        std::vector<KeyCode> held;
        for (const KeyCode code : modifierKeys(display)) {
            if (isDown(before, code)) {
                XTestFakeKeyEvent(display, code, False, CurrentTime);
                held.push_back(code);
            }
        }
        XSync(display, False);
        // A modifier still down after its release is held on a physical keyboard and stays out of
        // released_. With Control held through XTEST and Shift on a keyboard, only Control is
        // pressed again later.
        const KeyState after = keyState(display);
        released_.clear();
        std::copy_if(held.begin(), held.end(), std::back_inserter(released_),
                     [&after](KeyCode code) { return !isDown(after, code); });
    }

    void pressReleasedAgain(Display* display) {
        for (const KeyCode code : released_) {
            XTestFakeKeyEvent(display, code, True, CurrentTime);
        }
        XSync(display, False);
        released_.clear();
    }

    void postHere(const Keys& keys) {
        Display* display = display_->get();
        for (const auto& [code, down] : keys) {
            // The last argument is a delay in milliseconds, and CurrentTime is 0 there, so the
            // events go out without a pause and in the order of the list.
            XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
        }
        XSync(display, False);
    }

    std::unique_ptr<XTestDisplay> display_;
    KeyCode key_;
    std::vector<KeyCode> chordModifiers_;
    XTestKeyEventPoster::GrabPassage passage_;
    std::vector<KeyCode> released_;
    bool down_ = false;
};

} // namespace

XTestKeyEventPoster::XTestKeyEventPoster(QByteArray display, GrabPassage passage)
    : display_(std::move(display)), passage_(std::move(passage)) {}

bool XTestKeyEventPoster::isPostingAllowed() {
    return XTestDisplay(display_).acceptsSyntheticInput();
}

// Modifiers count as keys here too. Without a display the answer is false.
bool XTestKeyEventPoster::isAnyKeyDown() {
    const XTestDisplay display(display_);
    if (display.get() == nullptr) {
        return false;
    }
    const KeyState state = keyState(display.get());
    return std::any_of(state.begin(), state.end(), [](char keys) { return keys != 0; });
}

// Returns null when the display takes no synthetic input or when a key of the chord has no
// keycode. The stroke takes over the connection that was opened for these checks.
std::unique_ptr<SyntheticKeyStroke> XTestKeyEventPoster::createKeyStroke(const KeyChord& chord) {
    auto display = std::make_unique<XTestDisplay>(display_);
    if (!display->acceptsSyntheticInput()) {
        return nullptr;
    }
    // A letter or digit is its own keysym name, so 'v' gives XK_v. The name is used only when the
    // chord has neither of the two named keys.
    const char name[2] = {chord.key, '\0'};
    const KeySym symbol = chord.namedKey == KeyChord::NamedKey::insert ? XK_Insert
                          : chord.namedKey == KeyChord::NamedKey::del  ? XK_Delete
                                                                       : XStringToKeysym(name);
    const KeyCode key = XKeysymToKeycode(display->get(), symbol);
    std::vector<KeyCode> modifiers;
    if (chord.control) {
        modifiers.push_back(XKeysymToKeycode(display->get(), XK_Control_L));
    }
    if (chord.shift) {
        modifiers.push_back(XKeysymToKeycode(display->get(), XK_Shift_L));
    }
    if (chord.alt) {
        modifiers.push_back(XKeysymToKeycode(display->get(), XK_Alt_L));
    }
    // Keycode 0 means that no key of the current layout carries the symbol. A missing modifier
    // refuses the chord as well, since without it the key would mean something else.
    if (key == 0 || std::find(modifiers.begin(), modifiers.end(), 0) != modifiers.end()) {
        return nullptr;
    }
    return std::make_unique<XTestKeyStroke>(std::move(display), key, std::move(modifiers),
                                            passage_);
}

} // namespace pemroy
