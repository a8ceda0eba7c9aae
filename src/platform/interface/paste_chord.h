#pragma once

#include "platform/interface/key_chord.h"

namespace pemroy {

// What pastes into one application: the chord to type and the selection it pastes from.
struct PasteChord {
    // The clipboard (what the desktop's copy writes) or the primary selection (the text last
    // selected, which X11 programs paste with the middle mouse button or Shift+Insert).
    enum class Source { clipboard, primarySelection };

    KeyChord chord;
    Source source = Source::clipboard;
    // The application holds a pasted text that has a line break until the user confirms it,
    // as rxvt-unicode's paste confirmation does.
    bool confirmsLineBreaks = false;

    bool operator==(const PasteChord&) const = default;
};

} // namespace pemroy
