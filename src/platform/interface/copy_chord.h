#pragma once

#include "platform/interface/key_chord.h"

namespace pemroy {

// How the text selected in one application is taken: the chord that copies it to the
// clipboard, the primary selection as it is, or not at all.
struct CopyChord {
    enum class Source {
        // The chord copies the selection to the clipboard.
        clipboard,
        // The application keeps its selection in the primary selection: it is read there and
        // no key is pressed.
        primarySelection,
        // No key copies here without risk: in a terminal whose copy key is not known, a key
        // may reach the program running inside (and Control+C stops it).
        none,
    };

    // Pressed only for the clipboard.
    KeyChord chord;
    Source source = Source::clipboard;

    bool operator==(const CopyChord&) const = default;
};

} // namespace pemroy
