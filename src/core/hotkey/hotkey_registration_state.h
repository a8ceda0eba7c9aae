#pragma once

namespace pemroy {

// Whether a configured hotkey (dictation or translation) works now and, when it does not, why.
enum class HotkeyRegistrationState {
    // Not asked for yet, or let go.
    notRegistered,
    registered,
    // Another program holds the combination: it is taken as soon as that program lets it go.
    inUseElsewhere,
    // The system refused it (a key this keyboard lacks, modifiers it cannot express).
    refused,
    // No X display to register with.
    noDisplay,
    // The translation hotkey is the dictation hotkey.
    sameAsDictation,
};

} // namespace pemroy
