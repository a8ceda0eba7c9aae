/*
 * Runs one microphone capture at a time and turns its buffers into a 16-bit WAV file and a stream
 * of chunks. Starting publishes the recording's state and then starts the session; each buffer
 * passes on the serial queue through captureOutput(), write(), recordingFile() and convert().
 * Stopping and cancelling also go through that queue, so they take their turn behind buffer work
 * and end in clearState(). The mutex guards the state shared with the main thread and is released
 * before disk work, the chunk callback and session calls.
 */
#include "core/audio/capture_session_audio_recorder.h"

#include "core/audio/audio_level_meter.h"
#include "core/audio/captured_audio_duration.h"
#include "core/audio/pcm_conversion.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "platform/support/app_identity.h"
#include "platform/support/async/async_queue.h"
#include "platform/support/logger.h"
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_writer.h"

#include <cmath>
#include <exception>

namespace pemroy {
namespace {

constexpr double kEmptyRecordingSampleRate = 44100;

VoiceInputError captureFailure(const char* text) {
    return VoiceInputError::encodingFailed(QString::fromUtf8(text));
}

// A WAVE header holds an integer rate.
bool fitsWaveHeader(double sampleRate, int channelCount) {
    // Checked before the rate is cast to int: 44100.5 is refused, and NaN fails the first
    // comparison. The channel field of a WAVE header has 16 bits.
    return sampleRate >= 1 && sampleRate <= 384000 && std::floor(sampleRate) == sampleRate &&
           channelCount >= 1 && channelCount <= 0xFFFF;
}

// Carries either the result or the exception of finishStop() from the queue to the waiting
// coroutine.
struct StopOutcome {
    std::optional<AudioCaptureStopResult> result;
    std::exception_ptr error;
};

} // namespace

CaptureSessionAudioRecorder::CaptureSessionAudioRecorder(AudioInputBackend& audioInput,
                                                         const Localizer& localizer)
    : audioInput_(audioInput), localizer_(localizer),
      queue_(kApplicationIdentifier + QStringLiteral(".audio-capture")) {}

// The buffer handler captures this, so it has to be detached before the fields go away.
CaptureSessionAudioRecorder::~CaptureSessionAudioRecorder() {
    cancelRecording();
}

const Logger& CaptureSessionAudioRecorder::logger() {
    static const Logger log(QStringLiteral("AudioCaptureManager"));
    return log;
}

// The recording state is published only once a device and a session exist, so a failure before
// that leaves the recorder idle. The lock is dropped between the check and the publishing, which
// relies on starts coming from one thread.
void CaptureSessionAudioRecorder::startRecording(const QString& outputPath,
                                                 const std::optional<QString>& deviceId,
                                                 ChunkCallback onAudioChunk) {
    quint64 generation = 0;
    {
        const std::lock_guard lock(mutex_);
        if (session_) {
            throw captureFailure("Recording is already active");
        }
        // Chosen early because the handler needs the number, but stored in generation_ only with
        // the rest of the state.
        generation = generation_ + 1;
    }
    const std::optional<AudioInputDeviceInfo> device = captureDevice(deviceId);
    if (!device) {
        throw captureFailure("No audio input device is available");
    }
    const std::shared_ptr<AudioCaptureSession> session = audioInput_.makeCaptureSession(*device);
    session->setBufferHandler(&queue_, [this, generation](const PcmBuffer& buffer) {
        captureOutput(buffer, generation);
    });
    {
        // Must come before start(), or the first buffers would find no output path or an older
        // generation and be dropped. isSuspended_ is not reset here, so a suspension set before
        // the start carries over.
        const std::lock_guard lock(mutex_);
        session_ = session;
        outputPath_ = outputPath;
        audioFile_.reset();
        didWriteAudio_ = false;
        isStopping_ = false;
        stopRequested_ = false;
        capturedFrameCount_ = 0;
        captureFailureMessage_.reset();
        onAudioChunk_ = std::move(onAudioChunk);
        averagePowerDecibels_.reset();
        generation_ = generation;
    }
    session->start();
    if (!session->isRunning()) {
        // Runs on the queue so that it cannot interleave with a buffer being written.
        queue_.sync([this] { clearState(); });
        throw captureFailure("Audio capture session did not start");
    }
    logger().info(QStringLiteral("Recording with input: %{public}s"), device->localizedName);
}

std::optional<AudioInputDeviceInfo>
CaptureSessionAudioRecorder::captureDevice(const std::optional<QString>& deviceId) const {
    const AudioInputDeviceList devices = audioInput_.inputDevices();
    if (deviceId && !deviceId->isEmpty()) {
        for (const AudioInputDeviceInfo& microphone : devices.microphones) {
            if (microphone.uniqueId == *deviceId) {
                return microphone;
            }
        }
    }
    // An unplugged microphone falls back to the default without an error.
    return devices.defaultDevice;
}

// Runs on the queue for each delivered buffer. No caller there could handle a failed write, so the
// exception is recorded as text for finishStop() to report.
void CaptureSessionAudioRecorder::captureOutput(const PcmBuffer& buffer, quint64 generation) {
    // Measured before locking, since it walks through the whole buffer.
    const std::optional<float> power = AudioLevelMeter::averagePowerDecibels(buffer);
    std::optional<QString> outputPath;
    {
        const std::lock_guard lock(mutex_);
        if (generation != generation_) {
            return;
        }
        // Updated ahead of the suspension check, which keeps the meter moving while audio is being
        // left out.
        if (power) {
            averagePowerDecibels_ = power;
        }
        // A late buffer of a recording just cleared still has the current generation; the missing
        // output path stops it here.
        if (isStopping_ || isSuspended_ || !outputPath_) {
            return;
        }
        outputPath = outputPath_;
    }
    try {
        write(buffer, *outputPath);
    } catch (const std::exception& error) {
        recordCaptureFailure(QStringLiteral("Audio sample write failed: ") + detailMessage(error));
    }
}

void CaptureSessionAudioRecorder::write(const PcmBuffer& buffer, const QString& outputPath) {
    if (!(buffer.sampleRate > 0) || buffer.channelCount < 1) {
        throw captureFailure("Audio sample format is unavailable");
    }
    // Returns before recordingFile(), so an empty buffer neither creates the file nor fixes its
    // format.
    if (buffer.frameCount <= 0) {
        return;
    }
    const std::shared_ptr<WavFileWriter> file = recordingFile(buffer, outputPath);
    if (buffer.data.isEmpty()) {
        throw captureFailure("Audio buffer list is unavailable");
    }
    if (!buffer.isWellFormed()) {
        throw captureFailure("Audio PCM buffer conversion failed");
    }
    const PcmBuffer converted = convert(buffer, *file);
    if (converted.frameCount == 0) {
        return;
    }
    file->append(converted);
    // Copied out so the callback runs without the lock; the mutex is not recursive, and a callback
    // asking for capturedDurationMs() would otherwise deadlock.
    ChunkCallback onAudioChunk;
    {
        const std::lock_guard lock(mutex_);
        capturedFrameCount_ += converted.frameCount;
        onAudioChunk = onAudioChunk_;
    }
    if (onAudioChunk) {
        onAudioChunk(CapturedAudioChunk(converted));
    }
    const std::lock_guard lock(mutex_);
    didWriteAudio_ = true;
}

// Opens the file outside the lock, so a slow disk does not hold up the main thread's level and
// duration reads, and then checks again before storing it.
std::shared_ptr<WavFileWriter>
CaptureSessionAudioRecorder::recordingFile(const PcmBuffer& input, const QString& outputPath) {
    {
        const std::lock_guard lock(mutex_);
        if (audioFile_) {
            return audioFile_;
        }
    }
    if (!fitsWaveHeader(input.sampleRate, input.channelCount)) {
        throw captureFailure("Audio output format could not be created");
    }
    auto file =
        std::make_shared<WavFileWriter>(outputPath, int(input.sampleRate), input.channelCount);
    const std::lock_guard lock(mutex_);
    if (!audioFile_) {
        audioFile_ = std::move(file);
    }
    return audioFile_;
}

// With a file opened at 48000 Hz, a buffer at 44100 Hz throws, and captureOutput() records the
// failure.
PcmBuffer CaptureSessionAudioRecorder::convert(const PcmBuffer& input, const WavFileWriter& file) {
    // Only the sample encoding changes: a microphone that switched its rate or channel count
    // in the middle of a recording cannot continue the file.
    if (input.sampleRate != file.sampleRate() || input.channelCount != file.channelCount()) {
        throw captureFailure("Audio converter could not be created");
    }
    return convertToInt16(input);
}

// An encodingFailed error gives its bare detail, because finishStop() wraps the recorded text in
// encodingFailed again.
QString CaptureSessionAudioRecorder::detailMessage(const std::exception& error) const {
    if (const auto* voiceInputError = dynamic_cast<const VoiceInputError*>(&error)) {
        if (voiceInputError->errorCase() == VoiceInputError::Case::encodingFailed) {
            return voiceInputError->detail();
        }
        return voiceInputError->errorDescription(localizer_);
    }
    if (const auto* platformError = dynamic_cast<const PlatformError*>(&error)) {
        return platformError->message();
    }
    return QString::fromUtf8(error.what());
}

void CaptureSessionAudioRecorder::recordCaptureFailure(const QString& message) {
    {
        const std::lock_guard lock(mutex_);
        // The first failure is kept for the user, as later ones are often its consequences; each
        // one is logged.
        if (!captureFailureMessage_) {
            captureFailureMessage_ = message;
        }
    }
    logger().error(QStringLiteral("%{public}s"), message);
}

QCoro::Task<AudioCaptureStopResult>
CaptureSessionAudioRecorder::stopRecording(bool allowEmptyRecording) {
    {
        const std::lock_guard lock(mutex_);
        if (!session_ || stopRequested_) {
            throw captureFailure("No active recording session");
        }
        // Buffers already on their way are still written: the work below runs after them.
        stopRequested_ = true;
    }
    const AsyncQueue<StopOutcome> outcome;
    // The exception is caught on the queue and rethrown after the await, so it reaches whoever
    // awaits the stop.
    queue_.async([this, allowEmptyRecording, outcome] {
        StopOutcome stopped;
        try {
            stopped.result = finishStop(allowEmptyRecording);
        } catch (...) {
            stopped.error = std::current_exception();
        }
        outcome.push(std::move(stopped));
    });
    std::optional<StopOutcome> stopped = co_await outcome.next();
    if (stopped->error) {
        std::rethrow_exception(stopped->error);
    }
    co_return *stopped->result;
}

// Runs on the queue behind the buffers delivered earlier. Every way out calls clearState(), so the
// recorder can start again whether the stop succeeds or throws.
AudioCaptureStopResult CaptureSessionAudioRecorder::finishStop(bool allowEmptyRecording) {
    std::shared_ptr<AudioCaptureSession> session;
    {
        const std::lock_guard lock(mutex_);
        session = session_;
    }
    if (session) {
        // Detached first, so that no new buffers are queued while the file is being completed.
        session->setBufferHandler(nullptr, {});
    }
    bool didWriteAudio = false;
    std::optional<QString> failureMessage;
    std::optional<QString> outputPath;
    std::shared_ptr<WavFileWriter> file;
    double rate = kEmptyRecordingSampleRate;
    qint64 durationMs = 0;
    {
        const std::lock_guard lock(mutex_);
        didWriteAudio = didWriteAudio_;
        failureMessage = captureFailureMessage_;
        outputPath = outputPath_;
        file = audioFile_;
        const std::optional<double> recordingRate =
            file ? std::optional<double>(file->sampleRate()) : std::nullopt;
        rate = recordingRate.value_or(kEmptyRecordingSampleRate);
        // For example, 24000 frames at 48000 Hz make 500 ms.
        durationMs = CapturedAudioDuration::milliseconds(capturedFrameCount_, recordingRate);
    }
    // Written audio outweighs a recorded failure: the part captured is returned and the failure
    // remains in the log. The file cannot be null here, as the flag is set only after an append to
    // it.
    if (didWriteAudio) {
        // A file whose header cannot be completed is not a recording to hand on.
        try {
            file->close();
        } catch (...) {
            clearState();
            throw;
        }
        clearState();
        return {durationMs, rate};
    }
    if (allowEmptyRecording && !failureMessage) {
        // The path is gone when a cancel cleared the state before this work ran.
        if (!outputPath || !fitsWaveHeader(rate, 1)) {
            clearState();
            throw captureFailure("Empty audio format could not be created");
        }
        try {
            WavFileWriter(*outputPath, int(rate), 1).close();
        } catch (const PlatformError&) {
            clearState();
            throw captureFailure("Empty audio file could not be created");
        }
        clearState();
        return {durationMs, rate};
    }
    clearState();
    throw VoiceInputError::encodingFailed(
        failureMessage.value_or(QStringLiteral("No audio samples were captured")));
}

// The flag makes buffers still waiting on the queue return early, and sync() then waits for one
// already being written. The file itself stays on disk for the caller to delete.
void CaptureSessionAudioRecorder::cancelRecording() {
    std::shared_ptr<AudioCaptureSession> session;
    {
        const std::lock_guard lock(mutex_);
        isStopping_ = true;
        session = session_;
    }
    if (session) {
        session->setBufferHandler(nullptr, {});
    }
    queue_.sync([this] { clearState(); });
}

// Called on the queue by each of its users. generation_ is deliberately left alone: it has to keep
// rising, or a late buffer could pass for one of the next recording.
void CaptureSessionAudioRecorder::clearState() {
    // Moved out under the lock but released and stopped after it, since completing a file and
    // stopping a session may take time.
    std::shared_ptr<AudioCaptureSession> session;
    std::shared_ptr<WavFileWriter> file;
    {
        const std::lock_guard lock(mutex_);
        session = std::move(session_);
        file = std::move(audioFile_);
        session_.reset();
        audioFile_.reset();
        outputPath_.reset();
        captureFailureMessage_.reset();
        onAudioChunk_ = nullptr;
        averagePowerDecibels_.reset();
        didWriteAudio_ = false;
        isStopping_ = false;
        isSuspended_ = false;
        stopRequested_ = false;
        capturedFrameCount_ = 0;
    }
    // Releasing the writer completes the file.
    file.reset();
    if (session) {
        session->setBufferHandler(nullptr, {});
        session->stop();
    }
}

float CaptureSessionAudioRecorder::normalizedAudioLevel() const {
    const std::lock_guard lock(mutex_);
    // The session is checked as well because a late buffer can still store a level after
    // clearState().
    if (!session_ || !averagePowerDecibels_) {
        return 0;
    }
    return AudioLevelMeter::normalizedLevel(*averagePowerDecibels_);
}

qint64 CaptureSessionAudioRecorder::capturedDurationMs() const {
    const std::lock_guard lock(mutex_);
    const std::optional<double> rate =
        audioFile_ ? std::optional<double>(audioFile_->sampleRate()) : std::nullopt;
    return CapturedAudioDuration::milliseconds(capturedFrameCount_, rate);
}

// Going through the queue puts the change in order with the audio: buffers queued before the call
// are still written, later ones are dropped.
void CaptureSessionAudioRecorder::suspendCapture() {
    queue_.sync([this] {
        const std::lock_guard lock(mutex_);
        isSuspended_ = true;
    });
}

// Buffers queued during the suspension are dropped before the flag changes, so none of them slips
// into the file.
void CaptureSessionAudioRecorder::resumeCapture() {
    queue_.sync([this] {
        const std::lock_guard lock(mutex_);
        isSuspended_ = false;
    });
}

} // namespace pemroy
