#pragma once

#include "platform/interface/key_chord.h"

#include <QString>

namespace pemroy {

// The synthetic chords that paste into and copy from an application, by its bundle identifier
// (desktop-file id or window class). Terminal emulators take Control+Shift+V and
// Control+Shift+C, Control+V and Control+C being keys for the program running inside them;
// every other application takes Control+V and Control+C.
class ClipboardKeyChords {
public:
    ClipboardKeyChords() = delete;

    static KeyChord paste(const QString& bundleIdentifier);
    static KeyChord copy(const QString& bundleIdentifier);
    // Whether the application is a terminal emulator; letter case does not matter.
    static bool isTerminalEmulator(const QString& bundleIdentifier);
};

} // namespace pemroy
