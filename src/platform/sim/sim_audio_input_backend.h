#pragma once

#include "platform/audio_input_backend.h"

#include <atomic>

namespace pemroy {

// A microphone whose authorisation a test sets; authorized until told otherwise.
class SimAudioInputBackend : public AudioInputBackend {
public:
    MicrophoneAuthorization microphoneAuthorization() override;
    void setMicrophoneAuthorization(MicrophoneAuthorization authorization);

private:
    std::atomic<MicrophoneAuthorization> authorization_{MicrophoneAuthorization::authorized};
};

} // namespace pemroy
