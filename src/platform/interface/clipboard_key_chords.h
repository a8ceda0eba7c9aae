#pragma once

#include "platform/interface/key_chord.h"
#include "platform/interface/paste_chord.h"

#include <QString>

namespace pemroy {

// The synthetic chords that paste into and copy from an application, known by its bundle
// identifier (desktop-file id or window class, in any letter case). Most applications take
// Control+V and Control+C; terminal emulators leave those keys to the program running inside
// and each has its own, some of them pasting only from the primary selection.
class ClipboardKeyChords {
public:
    virtual ~ClipboardKeyChords() = default;

    virtual PasteChord paste(const QString& bundleIdentifier) const = 0;
    virtual KeyChord copy(const QString& bundleIdentifier) const = 0;
    // Whether the application is a terminal emulator: what is written into its accessible
    // text does not reach the program running inside.
    virtual bool isTerminalEmulator(const QString& bundleIdentifier) const = 0;
};

} // namespace pemroy
