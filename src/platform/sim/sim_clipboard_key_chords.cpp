/*
 * Looks up an application's chords by its lower-cased bundle identifier in the table of terminals
 * a test has filled, and falls back to the ordinary clipboard chords when it is not there.
 */
#include "platform/sim/sim_clipboard_key_chords.h"

namespace pemroy {

PasteChord SimClipboardKeyChords::paste(const QString& bundleIdentifier) const {
    const auto found = terminals_.constFind(bundleIdentifier.toLower());
    return found != terminals_.constEnd()
               ? found->paste
               : PasteChord{KeyChord{'v', true}, PasteChord::Source::clipboard};
}

CopyChord SimClipboardKeyChords::copy(const RunningApplication& application) const {
    const auto found = terminals_.constFind(application.bundleIdentifier.toLower());
    return found != terminals_.constEnd()
               ? found->copy
               : CopyChord{KeyChord{'c', true}, CopyChord::Source::clipboard};
}

bool SimClipboardKeyChords::isTerminalEmulator(const QString& bundleIdentifier) const {
    return terminals_.contains(bundleIdentifier.toLower());
}

// Lower-cased here as in the lookups, or an entry with capitals would not be found. Adding a
// terminal again replaces its chords.
void SimClipboardKeyChords::addTerminal(const QString& bundleIdentifier, PasteChord paste,
                                        CopyChord copy) {
    terminals_.insert(bundleIdentifier.toLower(), Terminal{paste, copy});
}

} // namespace pemroy
