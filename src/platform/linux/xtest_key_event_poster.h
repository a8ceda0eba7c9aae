#pragma once

#include "platform/interface/key_event_poster.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pemroy {

// Synthetic key events through the X server's XTEST extension, into whatever window has the
// keyboard focus. Posting is allowed when the display takes synthetic input; there is nobody
// to ask for it. Modifier keys held at the key-down are released around the chord so they do
// not change it, and pressed again at the key-up, unless they were held on a physical keyboard:
// XTEST cannot release those, and pressing them again would leave them stuck. While a hotkey's
// grab has the keyboard, the chord's own keys go past it through the grab's passage.
class XTestKeyEventPoster : public KeyEventPoster {
public:
    // Posts key events past a held hotkey's key grab, which would take them.
    struct GrabPassage {
        // Whether a hotkey's grab has the keyboard now; else the poster posts the keys itself.
        std::function<bool()> held;
        // Posts the keys (X keycode, down) past it, only while `onlyInto` (a top-level window;
        // 0: whichever has the focus) has the focus; whether they went out.
        std::function<bool(const std::vector<std::pair<std::uint8_t, bool>>& keys,
                           std::uint32_t onlyInto)>
            post;
        // Whether a key a hotkey's grab took, or a modifier pressed with it, is down still.
        std::function<bool()> hotkeyHeld;
    };

    // display: an X display name (":1"); empty for $DISPLAY.
    explicit XTestKeyEventPoster(QByteArray display = {}, GrabPassage passage = {});

    bool isPostingAllowed() override;
    bool requestPostingAccess() override { return isPostingAllowed(); }
    std::unique_ptr<SyntheticKeyStroke> createKeyStroke(const KeyChord& chord) override;
    bool isAnyKeyDown() override;
    bool isHotkeyHeld() override { return passage_.hotkeyHeld && passage_.hotkeyHeld(); }

private:
    const QByteArray display_;
    const GrabPassage passage_;
};

} // namespace pemroy
