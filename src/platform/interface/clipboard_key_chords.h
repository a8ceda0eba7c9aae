#pragma once

#include "platform/interface/copy_chord.h"
#include "platform/interface/paste_chord.h"
#include "platform/interface/running_application.h"

#include <QString>

namespace pemroy {

// The synthetic chords that paste into and copy from an application, known by its bundle
// identifier (desktop-file id or window class, in any letter case). Most applications take
// Control+V and Control+C; terminal emulators leave those keys to the program running inside
// and each has its own, some of them pasting only from the primary selection and copying by
// selecting alone.
class ClipboardKeyChords {
public:
    virtual ~ClipboardKeyChords() = default;

    virtual PasteChord paste(const QString& bundleIdentifier) const = 0;
    // How the application's selection is copied.
    virtual CopyChord copy(const RunningApplication& application) const = 0;
    // Whether the application is a terminal emulator: what is written into its accessible
    // text does not reach the program running inside.
    virtual bool isTerminalEmulator(const QString& bundleIdentifier) const = 0;
};

} // namespace pemroy
