#pragma once

#include "platform/interface/audio_input_backend.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace pemroy {

class PulseAudioConnection;

// The microphone through the PulseAudio client API, which PipeWire's Pulse server speaks too.
// Linux has no microphone permission of its own: recording is possible exactly when the
// sound server lets this user in and offers an input. So the authorisation reads
//  - authorized: the server answered and offers at least one real input source (the monitor
//    of an output does not count: it records what is played, not the user);
//  - denied: the server answered but offers no input, or refused this client access;
//  - notDetermined: no server could be reached in time. At login the sound server often starts
//    after the tray programs, and a missing server is not a refusal by the user, so the
//    question stays open and the next check asks again.
// The microphones are the server's sources that are not monitors of an output; a source's
// name is its unique ID, its description its name. Capture runs at the source's own rate,
// channel count and sample format. Every question and every recording goes over one connection
// to the server, kept from the first use on and made again after the server dropped it.
class PulseAudioInputBackend : public AudioInputBackend {
public:
    // server: a PulseAudio server string ("unix:/path"); empty for the user's default server.
    // timeout bounds every exchange with the server (connecting, asking, starting a capture).
    explicit PulseAudioInputBackend(QByteArray server = {},
                                    std::chrono::milliseconds timeout = std::chrono::seconds(1));

    MicrophoneAuthorization microphoneAuthorization() override;
    // The sound server asks nobody: the request probes it again, off the main thread.
    QCoro::Task<MicrophoneAuthorization> requestMicrophoneAccess() override;
    AudioInputDeviceList inputDevices() override;
    std::unique_ptr<AudioCaptureSession>
    makeCaptureSession(const AudioInputDeviceInfo& device) override;

private:
    const std::shared_ptr<PulseAudioConnection> connection_;
};

} // namespace pemroy
