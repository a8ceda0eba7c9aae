/*
 * Plays a sound system whose condition a test sets: the backend's methods and the capture sessions
 * work on one state block and take its mutex to touch it. A session enters itself there when it
 * starts and takes itself out when it stops, and deliver() hands a buffer to whichever session is
 * entered, under the same lock. Playback is a thread that passes a list of buffers to deliver()
 * one by one, and an earlier playback is joined before the next begins. Access requests each wait
 * on a queue of their own, filled at once or when the test answers.
 */
#include "platform/sim/sim_audio_input_backend.h"

#include "platform/backend_support/audio_buffer_delivery.h"
#include "platform/support/async/async_queue.h"
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_reader.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

namespace pemroy {

class SimCaptureSession;

// Held by shared_ptr in the backend and in its sessions, so a session that outlives the backend
// can still lock the mutex and stop.
struct SimAudioInputBackend::State {
    mutable std::mutex mutex;
    MicrophoneAuthorization authorization = MicrophoneAuthorization::authorized;
    std::vector<AudioInputDeviceInfo> microphones{
        {QStringLiteral("sim-microphone"), QStringLiteral("Simulated Microphone")}};
    std::optional<QString> defaultId = QStringLiteral("sim-microphone");
    bool reachable = true;
    std::optional<QString> openFailure;
    bool failToStart = false;
    std::optional<AudioInputDeviceInfo> lastOpened;
    // Not owned. start() sets it and that session's own stop(), which the destructor calls too,
    // clears it, so it is not left pointing to a destroyed session.
    SimCaptureSession* capturing = nullptr;
    bool holdMicrophoneRequests = false;
    int microphoneRequests = 0;
    std::vector<AsyncQueue<MicrophoneAuthorization>> pendingMicrophoneAnswers;
};

using State = SimAudioInputBackend::State;

// Its running state is guarded by the backend's mutex, which a delivery holds too, so the
// session cannot stop or go away in the middle of one.
class SimCaptureSession : public AudioCaptureSession {
public:
    explicit SimCaptureSession(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~SimCaptureSession() override { stop(); }

    void setBufferHandler(SerialQueue* queue, AudioBufferHandler handler) override {
        delivery_.set(queue, std::move(handler));
    }

    void start() override {
        const std::lock_guard lock(state_->mutex);
        // Nothing is thrown here: the caller learns that the start failed from isRunning(), which
        // stays false for a new session.
        if (state_->failToStart) {
            return;
        }
        running_ = true;
        state_->capturing = this;
    }

    bool isRunning() const override {
        const std::lock_guard lock(state_->mutex);
        return running_;
    }

    void stop() override {
        const std::lock_guard lock(state_->mutex);
        running_ = false;
        // A second session may have started since and taken the place. Stopping the older one must
        // leave the newer one entered, or its buffers would no longer arrive.
        if (state_->capturing == this) {
            state_->capturing = nullptr;
        }
    }

    // Called with the backend's mutex held.
    bool deliverLocked(const PcmBuffer& buffer) { return delivery_.deliver(buffer); }

private:
    std::shared_ptr<State> state_;
    AudioBufferDelivery delivery_;
    bool running_ = false;
};

SimAudioInputBackend::SimAudioInputBackend() : state_(std::make_shared<State>()) {}

// The playback thread uses this object, and destroying a joinable std::thread ends the program, so
// the thread is joined first. A real-time playback makes the destructor wait for its remaining
// duration.
SimAudioInputBackend::~SimAudioInputBackend() {
    waitUntilPlayed();
}

MicrophoneAuthorization SimAudioInputBackend::microphoneAuthorization() {
    const std::lock_guard lock(state_->mutex);
    return state_->authorization;
}

QCoro::Task<MicrophoneAuthorization> SimAudioInputBackend::requestMicrophoneAccess() {
    const AsyncQueue<MicrophoneAuthorization> answer;
    {
        const std::lock_guard lock(state_->mutex);
        ++state_->microphoneRequests;
        if (!state_->holdMicrophoneRequests) {
            answer.push(state_->authorization);
        } else {
            // The stored copy has to lead to the same waiter as the local queue:
            // answerMicrophoneRequests() pushes into the copy while this coroutine awaits the
            // original.
            state_->pendingMicrophoneAnswers.push_back(answer);
        }
    }
    // Awaited after the lock's scope has ended. A request suspended with the mutex held would
    // block answerMicrophoneRequests(), which needs the mutex to answer it.
    const std::optional<MicrophoneAuthorization> given = co_await answer.next();
    // A queue that ends without an answer counts as a prompt nobody has decided.
    co_return given.value_or(MicrophoneAuthorization::notDetermined);
}

// Turning the hold off affects later requests; those already waiting stay so until
// answerMicrophoneRequests() is called.
void SimAudioInputBackend::holdMicrophoneRequests(bool hold) {
    const std::lock_guard lock(state_->mutex);
    state_->holdMicrophoneRequests = hold;
}

void SimAudioInputBackend::answerMicrophoneRequests(MicrophoneAuthorization authorization) {
    std::vector<AsyncQueue<MicrophoneAuthorization>> waiting;
    {
        const std::lock_guard lock(state_->mutex);
        state_->authorization = authorization;
        // Taken out under the lock, so each waiting request is answered once, and pushed to after
        // the lock is released, so a request that resumes can call the backend again without
        // blocking on the mutex.
        waiting.swap(state_->pendingMicrophoneAnswers);
    }
    for (const AsyncQueue<MicrophoneAuthorization>& answer : waiting) {
        answer.push(authorization);
    }
}

int SimAudioInputBackend::microphoneRequestCount() const {
    const std::lock_guard lock(state_->mutex);
    return state_->microphoneRequests;
}

int SimAudioInputBackend::pendingMicrophoneRequestCount() const {
    const std::lock_guard lock(state_->mutex);
    return int(state_->pendingMicrophoneAnswers.size());
}

void SimAudioInputBackend::setMicrophoneAuthorization(MicrophoneAuthorization authorization) {
    const std::lock_guard lock(state_->mutex);
    state_->authorization = authorization;
}

void SimAudioInputBackend::setSoundServerReachable(bool reachable) {
    const std::lock_guard lock(state_->mutex);
    state_->reachable = reachable;
}

AudioInputDeviceList SimAudioInputBackend::inputDevices() {
    const std::lock_guard lock(state_->mutex);
    AudioInputDeviceList list;
    if (!state_->reachable) {
        list.reachable = false;
        return list;
    }
    list.microphones = state_->microphones;
    for (const AudioInputDeviceInfo& microphone : state_->microphones) {
        // An empty defaultId equals no ID, so the default stays unset. If two microphones share
        // the ID, the first in the list is taken.
        if (microphone.uniqueId == state_->defaultId) {
            list.defaultDevice = microphone;
            break;
        }
    }
    return list;
}

std::unique_ptr<AudioCaptureSession>
SimAudioInputBackend::makeCaptureSession(const AudioInputDeviceInfo& device) {
    const std::lock_guard lock(state_->mutex);
    // Checked before lastOpened is written, so after a failed opening lastOpenedDevice() still
    // names the device of the last session made.
    if (state_->openFailure) {
        throw PlatformError(*state_->openFailure);
    }
    state_->lastOpened = device;
    return std::make_unique<SimCaptureSession>(state_);
}

void SimAudioInputBackend::setMicrophones(std::vector<AudioInputDeviceInfo> microphones,
                                          std::optional<QString> defaultId) {
    const std::lock_guard lock(state_->mutex);
    state_->microphones = std::move(microphones);
    state_->defaultId = std::move(defaultId);
}

void SimAudioInputBackend::setOpenFailure(std::optional<QString> message) {
    const std::lock_guard lock(state_->mutex);
    state_->openFailure = std::move(message);
}

void SimAudioInputBackend::setSessionsFailToStart(bool fail) {
    const std::lock_guard lock(state_->mutex);
    state_->failToStart = fail;
}

std::optional<AudioInputDeviceInfo> SimAudioInputBackend::lastOpenedDevice() const {
    const std::lock_guard lock(state_->mutex);
    return state_->lastOpened;
}

bool SimAudioInputBackend::isCapturing() const {
    const std::lock_guard lock(state_->mutex);
    return state_->capturing != nullptr;
}

bool SimAudioInputBackend::deliver(const PcmBuffer& buffer) {
    // Held through the whole delivery, so a stop() on another thread waits until the buffer has
    // been handed over. Code that runs inside the delivery must not call a method that locks this
    // mutex.
    const std::lock_guard lock(state_->mutex);
    return state_->capturing != nullptr && state_->capturing->deliverLocked(buffer);
}

void SimAudioInputBackend::play(std::vector<PcmBuffer> buffers, Pace pace) {
    // Needed before the assignment below: assigning to a std::thread that is still joinable ends
    // the program.
    waitUntilPlayed();
    player_ = std::thread([this, buffers = std::move(buffers), pace] {
        auto due = std::chrono::steady_clock::now();
        for (const PcmBuffer& buffer : buffers) {
            if (pace == Pace::realTime && buffer.sampleRate > 0) {
                // The deadline moves on from the previous deadline, not from the current time, so
                // late wake-ups do not add up. With buffers of 480 frames at 48000 Hz, the first
                // is due 10 ms after the start and the third 30 ms after it. A sample rate of zero
                // skips the wait and the division.
                due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(double(buffer.frameCount) / buffer.sampleRate));
                std::this_thread::sleep_until(due);
            }
            // The result is ignored: playback runs on when nothing captures, and a session that
            // starts midway gets the buffers from then on.
            deliver(buffer);
        }
    });
}

void SimAudioInputBackend::playWavFile(const QString& path, qint64 framesPerBuffer, Pace pace) {
    // The file is read to its end on the calling thread before play() is called, so reading takes
    // no time from the paced delivery. A buffer without frames ends the loop.
    WavFileReader reader(path);
    std::vector<PcmBuffer> buffers;
    for (PcmBuffer buffer = reader.read(framesPerBuffer); buffer.frameCount > 0;
         buffer = reader.read(framesPerBuffer)) {
        buffers.push_back(std::move(buffer));
    }
    play(std::move(buffers), pace);
}

void SimAudioInputBackend::waitUntilPlayed() {
    if (player_.joinable()) {
        player_.join();
    }
}

// The same sine goes to every channel, starting at phase zero. At 1000 Hz and 48000 frames a
// second, frame 12 is a quarter period in and holds the full amplitude. For the integer formats
// the amplitude must not exceed 1, so that the scaled samples fit.
PcmBuffer SimAudioInputBackend::tone(PcmSampleFormat format, double sampleRate, int channelCount,
                                     qint64 frameCount, double frequencyHz, double amplitude) {
    PcmBuffer buffer;
    buffer.sampleFormat = format;
    buffer.sampleRate = sampleRate;
    buffer.channelCount = channelCount;
    buffer.frameCount = frameCount;
    buffer.data.resize(qsizetype(frameCount * buffer.bytesPerFrame()));
    char* out = buffer.data.data();
    const int width = bytesPerSample(format);
    for (qint64 frame = 0; frame < frameCount; ++frame) {
        const double value =
            amplitude * std::sin(2 * std::numbers::pi * frequencyHz * double(frame) / sampleRate);
        for (int channel = 0; channel < channelCount; ++channel) {
            // Channels are interleaved. In 16-bit stereo, channel 1 of frame 3 starts at byte (3 *
            // 2 + 1) * 2 = 14.
            char* at = out + (frame * channelCount + channel) * width;
            if (format == PcmSampleFormat::float32) {
                const float sample = float(value);
                std::memcpy(at, &sample, sizeof sample);
            } else if (format == PcmSampleFormat::int32) {
                const qint32 sample = qint32(std::lround(value * 2147483647.0));
                std::memcpy(at, &sample, sizeof sample);
            } else {
                // Scaled by the largest positive value and rounded, not cut off: 0.5 becomes
                // 16383.5 and is stored as 16384.
                const qint16 sample = qint16(std::lround(value * 32767.0));
                std::memcpy(at, &sample, sizeof sample);
            }
        }
    }
    return buffer;
}

} // namespace pemroy
