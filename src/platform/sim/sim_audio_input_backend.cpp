#include "platform/sim/sim_audio_input_backend.h"

namespace pemroy {

MicrophoneAuthorization SimAudioInputBackend::microphoneAuthorization() {
    return authorization_.load();
}

void SimAudioInputBackend::setMicrophoneAuthorization(MicrophoneAuthorization authorization) {
    authorization_.store(authorization);
}

} // namespace pemroy
