#pragma once

#include "platform/interface/clipboard_key_chords.h"

namespace pemroy {

// The paste and copy chords of a Linux desktop: Control+V and Control+C, and for each
// terminal emulator the chord it binds by default. Terminals are known by desktop-file id and
// by window class. A process that holds a pseudo-terminal is no sign: editors with a terminal
// panel hold one too, and their text is copied as any other.
class LinuxClipboardKeyChords : public ClipboardKeyChords {
public:
    PasteChord paste(const QString& bundleIdentifier) const override;
    CopyChord copy(const RunningApplication& application) const override;
    bool isTerminalEmulator(const QString& bundleIdentifier) const override;
};

} // namespace pemroy
