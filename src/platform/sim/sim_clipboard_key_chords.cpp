#include "platform/sim/sim_clipboard_key_chords.h"

namespace pemroy {

PasteChord SimClipboardKeyChords::paste(const QString& bundleIdentifier) const {
    return terminals_.value(bundleIdentifier.toLower(),
                            PasteChord{KeyChord{'v', true}, PasteChord::Source::clipboard});
}

KeyChord SimClipboardKeyChords::copy(const QString& bundleIdentifier) const {
    return KeyChord{'c', true, isTerminalEmulator(bundleIdentifier)};
}

bool SimClipboardKeyChords::isTerminalEmulator(const QString& bundleIdentifier) const {
    return terminals_.contains(bundleIdentifier.toLower());
}

void SimClipboardKeyChords::addTerminal(const QString& bundleIdentifier, PasteChord paste) {
    terminals_.insert(bundleIdentifier.toLower(), paste);
}

} // namespace pemroy
