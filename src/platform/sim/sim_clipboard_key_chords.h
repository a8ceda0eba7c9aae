#pragma once

#include "platform/interface/clipboard_key_chords.h"

#include <QHash>

namespace pemroy {

// Control+V and Control+C for every application but those a test names as terminals, which
// take the chords it gives them.
class SimClipboardKeyChords : public ClipboardKeyChords {
public:
    PasteChord paste(const QString& bundleIdentifier) const override;
    CopyChord copy(const RunningApplication& application) const override;
    bool isTerminalEmulator(const QString& bundleIdentifier) const override;

    // Makes the application a terminal that pastes with `paste` and copies with `copy` (letter
    // case does not matter).
    void addTerminal(const QString& bundleIdentifier,
                     PasteChord paste = {KeyChord{'v', true, true}, PasteChord::Source::clipboard},
                     CopyChord copy = {KeyChord{'c', true, true}, CopyChord::Source::clipboard});

private:
    struct Terminal {
        PasteChord paste;
        CopyChord copy;
    };
    QHash<QString, Terminal> terminals_;
};

} // namespace pemroy
