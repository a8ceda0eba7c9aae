#pragma once

#include "platform/support/pcm_buffer.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemroy {

class SerialQueue;

// Whether the process may record from the microphone. Backed by an integer so that a value
// outside the named ones, which a system may report, can be represented and handled.
enum class MicrophoneAuthorization : int {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
};

// A microphone as the sound system names it.
struct AudioInputDeviceInfo {
    // Stable across restarts of the sound system, so it can be stored as the user's choice.
    QString uniqueId;
    QString localizedName;

    bool operator==(const AudioInputDeviceInfo&) const = default;
};

// The microphones in the order the sound system lists them, and the one it records from by
// default (none when it has no input at all).
struct AudioInputDeviceList {
    std::vector<AudioInputDeviceInfo> microphones;
    std::optional<AudioInputDeviceInfo> defaultDevice;
    // False when the sound system could not be asked: the list is then empty without meaning
    // that no microphone exists.
    bool reachable = true;
};

using AudioBufferHandler = std::function<void(const PcmBuffer&)>;

// One capture from one microphone, at the device's own sample rate, channel count and sample
// format. Destroying a session stops it.
class AudioCaptureSession {
public:
    virtual ~AudioCaptureSession() = default;

    // Every captured buffer is handed to `handler` on `queue`, one call per buffer in capture
    // order. A null queue or handler clears delivery: once the call returns, no further buffer
    // is queued (buffers queued before may still be waiting on the queue). Any thread.
    virtual void setBufferHandler(SerialQueue* queue, AudioBufferHandler handler) = 0;
    // Starts capture and returns once the device delivers or has failed; never throws.
    virtual void start() = 0;
    virtual bool isRunning() const = 0;
    // Ends capture and releases the device; idempotent. Any thread, the delivery queue's
    // included: it never waits for work on the queue.
    virtual void stop() = 0;
};

// The microphone: authorisation, the device list and capture.
class AudioInputBackend {
public:
    virtual ~AudioInputBackend() = default;

    // Never prompts the user and never blocks for long.
    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    // Asks for access to the microphone, prompting the user where the system does so, and
    // answers once the decision is known; the calling thread stays free meanwhile. Await on the
    // main thread.
    virtual QCoro::Task<MicrophoneAuthorization> requestMicrophoneAccess() = 0;
    // Asks the sound system anew on every call; empty and not reachable when it cannot be
    // reached.
    virtual AudioInputDeviceList inputDevices() = 0;
    // Opens a microphone for capture, not yet started. Throws PlatformError with the sound
    // system's description when the device cannot be opened.
    virtual std::unique_ptr<AudioCaptureSession>
    makeCaptureSession(const AudioInputDeviceInfo& device) = 0;
};

} // namespace pemroy
