#pragma once

#include "platform/interface/audio_input_backend.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace pemroy {

// A virtual sound system for tests: authorized until told otherwise, with one default
// microphone ("sim-microphone", "Simulated Microphone") until a test sets others. The
// microphone captured from delivers exactly the buffers a test gives it, in whatever format
// they have: one at a time (deliver), or a list of generated buffers or a WAV file played on a
// thread of its own, as fast as possible or in real time.
class SimAudioInputBackend : public AudioInputBackend {
public:
    enum class Pace {
        asFastAsPossible,
        // Each buffer is delivered after its own duration has passed.
        realTime,
    };

    SimAudioInputBackend();
    ~SimAudioInputBackend() override;

    MicrophoneAuthorization microphoneAuthorization() override;
    // Answers with the current authorization at once, unless requests are held.
    QCoro::Task<MicrophoneAuthorization> requestMicrophoneAccess() override;
    AudioInputDeviceList inputDevices() override;
    std::unique_ptr<AudioCaptureSession>
    makeCaptureSession(const AudioInputDeviceInfo& device) override;

    void setMicrophoneAuthorization(MicrophoneAuthorization authorization);
    // While held, access requests wait, as for a user who has not answered the system's
    // prompt yet, until answerMicrophoneRequests().
    void holdMicrophoneRequests(bool hold);
    // Sets the authorization and gives it to every waiting request as its answer.
    void answerMicrophoneRequests(MicrophoneAuthorization authorization);
    int microphoneRequestCount() const;
    int pendingMicrophoneRequestCount() const;
    // The microphones in discovery order and the unique ID of the default one; none, or an ID
    // that no microphone has, means there is no default input.
    void setMicrophones(std::vector<AudioInputDeviceInfo> microphones,
                        std::optional<QString> defaultId);
    // While unreachable, the device list is empty and says the sound system did not answer.
    void setSoundServerReachable(bool reachable);
    // Opening a device fails with this PlatformError text; none to open normally.
    void setOpenFailure(std::optional<QString> message);
    // Sessions start but do not run, as a device that vanished at that moment.
    void setSessionsFailToStart(bool fail);

    // The device of the last session made, and whether a session is capturing now.
    std::optional<AudioInputDeviceInfo> lastOpenedDevice() const;
    bool isCapturing() const;

    // The capturing session delivers the buffer: it is queued on the delivery queue before
    // this returns. False when nothing captures or delivery was cleared.
    bool deliver(const PcmBuffer& buffer);
    // Delivers the buffers, or a WAV file cut into buffers of framesPerBuffer frames, on a
    // thread of its own; a playback still running is finished first.
    void play(std::vector<PcmBuffer> buffers, Pace pace);
    void playWavFile(const QString& path, qint64 framesPerBuffer, Pace pace);
    // Waits until the playback has delivered (or failed to deliver) every buffer.
    void waitUntilPlayed();

    // A sine tone, for generated input.
    static PcmBuffer tone(PcmSampleFormat format, double sampleRate, int channelCount,
                          qint64 frameCount, double frequencyHz, double amplitude);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::thread player_;
};

} // namespace pemroy
