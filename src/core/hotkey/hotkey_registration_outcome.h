#pragma once

#include "core/errors/voice_input_error.h"

#include <optional>

namespace pemroy {

// The result of registering a hotkey: success, or the hotkeyRegistrationFailed error whose
// reason tells the user what to do.
struct HotkeyRegistrationOutcome {
    // Set for a failure only.
    std::optional<VoiceInputError> error;

    static HotkeyRegistrationOutcome success() { return {}; }
    static HotkeyRegistrationOutcome failure(VoiceInputError error) {
        return HotkeyRegistrationOutcome{std::move(error)};
    }
    bool isSuccess() const { return !error.has_value(); }
};

} // namespace pemroy
