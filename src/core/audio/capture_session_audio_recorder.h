#pragma once

#include "core/audio/captured_audio_chunk.h"
#include "core/localization/localizer.h"
#include "platform/interface/audio_input_backend.h"
#include "platform/support/serial_queue.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pemroy {

class Logger;
class WavFileWriter;

// What a finished capture gives the manager.
struct AudioCaptureStopResult {
    qint64 durationMs = 0;
    // The file's rate; 44100 for a recording without audio.
    double sampleRate = 0;
};

// The capture machinery behind AudioCaptureManager; nothing else uses it. It opens the chosen
// microphone, receives its buffers on a private serial queue (the capture thread), converts
// each to 16-bit PCM, appends it to the recording's WAV file and hands it to the chunk
// callback. Start, cancel, level, suspend and resume are called from the main thread.
class CaptureSessionAudioRecorder {
public:
    using ChunkCallback = std::function<void(const CapturedAudioChunk&)>;

    // The localizer words the failures that reach the user.
    CaptureSessionAudioRecorder(AudioInputBackend& audioInput, const Localizer& localizer);
    ~CaptureSessionAudioRecorder();
    CaptureSessionAudioRecorder(const CaptureSessionAudioRecorder&) = delete;
    CaptureSessionAudioRecorder& operator=(const CaptureSessionAudioRecorder&) = delete;

    // deviceId: a microphone's unique ID; none or empty for the system default. The file is
    // created by the first buffer with frames. The callback runs on the capture thread.
    void startRecording(const QString& outputPath, const std::optional<QString>& deviceId,
                        ChunkCallback onAudioChunk);
    // Waits for every buffer delivered so far to be written, ends capture and completes the
    // file. Resumes on the calling (main) thread.
    QCoro::Task<AudioCaptureStopResult> stopRecording(bool allowEmptyRecording);
    // Ends capture at once; buffers still waiting are dropped. Harmless without a recording.
    void cancelRecording();
    // The input level, 0...1, of the last buffer the microphone delivered; 0 without a
    // recording or before the first buffer.
    float normalizedAudioLevel() const;
    // While suspended, buffers are dropped (not written, counted or handed on); the
    // microphone keeps running and the level keeps moving.
    void suspendCapture();
    void resumeCapture();
    // The length of what the recording has captured so far, in milliseconds (0 before its
    // first buffer).
    qint64 capturedDurationMs() const;

    static const Logger& logger();

private:
    std::optional<AudioInputDeviceInfo> captureDevice(const std::optional<QString>& deviceId) const;
    void captureOutput(const PcmBuffer& buffer, quint64 generation);
    void write(const PcmBuffer& buffer, const QString& outputPath);
    // The recording's file, created in the format of its first buffer with frames.
    std::shared_ptr<WavFileWriter> recordingFile(const PcmBuffer& input, const QString& outputPath);
    static PcmBuffer convert(const PcmBuffer& input, const WavFileWriter& file);
    QString detailMessage(const std::exception& error) const;
    void recordCaptureFailure(const QString& message);
    AudioCaptureStopResult finishStop(bool allowEmptyRecording);
    void clearState();

    AudioInputBackend& audioInput_;
    const Localizer& localizer_;
    // Guards every field below it but the queue; held only for short reads and writes.
    mutable std::mutex mutex_;
    std::shared_ptr<AudioCaptureSession> session_;
    std::optional<QString> outputPath_;
    // Its rate and channel count are the recording's format.
    std::shared_ptr<WavFileWriter> audioFile_;
    bool didWriteAudio_ = false;
    bool isStopping_ = false;
    bool isSuspended_ = false;
    // A stop is waiting for the capture thread; a second one is refused.
    bool stopRequested_ = false;
    qint64 capturedFrameCount_ = 0;
    std::optional<QString> captureFailureMessage_;
    ChunkCallback onAudioChunk_;
    std::optional<float> averagePowerDecibels_;
    // Which recording the delivered buffers belong to: a buffer of an ended recording that
    // was still waiting on the queue must not reach the next one.
    quint64 generation_ = 0;

    // Last: destroyed first, it runs the work still queued while the fields above exist.
    SerialQueue queue_;
};

} // namespace pemroy
