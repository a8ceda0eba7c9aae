#pragma once

namespace pemroy {

// Whether the process may record from the microphone. Backed by an integer so that a value
// outside the named ones, which a system may report, can be represented and handled.
enum class MicrophoneAuthorization : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// The microphone: its authorisation.
class AudioInputBackend {
public:
    virtual ~AudioInputBackend() = default;

    // Never prompts the user and never blocks for long.
    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
};

} // namespace pemroy
