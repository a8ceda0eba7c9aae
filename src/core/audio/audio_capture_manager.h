#pragma once

#include "core/audio/audio_input_device.h"
#include "core/audio/capture_session_audio_recorder.h"
#include "core/audio/recorded_audio.h"
#include "core/audio/recording_limits.h"
#include "core/localization/localizer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace pemroy {

// Records one dictation at a time from a microphone into a temporary WAV file
// ("recording_<UUID>.wav" in the program's private recordings folder), hands every captured
// buffer, as 16-bit PCM, to a chunk callback on the capture thread, measures the input level
// and arms the recording limit. Main thread only: the limit timer, too, runs there.
class AudioCaptureManager : public QObject {
    Q_OBJECT

public:
    using ChunkCallback = CaptureSessionAudioRecorder::ChunkCallback;

    // The microphones come from `audioInput`; the localizer names the system-default entry.
    // Recordings are written to the "Recordings" folder of `dataDirectory`, kept private to
    // the user (0700, files 0600); the recordings an earlier run left there (cut short by a
    // crash) are deleted here, so build one manager per program, at its start.
    AudioCaptureManager(AudioInputBackend& audioInput, const Localizer& localizer,
                        const QString& dataDirectory, QObject* parent = nullptr);
    ~AudioCaptureManager() override;

    // deviceId: AudioInputDevice::kSystemDefaultId or a microphone's unique ID (one no
    // microphone has records from the default). maximumDuration_s at least 0.5; the limit
    // timer fires after at most kLongestRecordingSeconds and only emits maximumDurationReached.
    // The callback runs on the capture thread, once per written buffer, in capture order.
    // Throws VoiceInputError or, when the device cannot be opened, PlatformError.
    QCoro::Task<void> startRecording(QString deviceId, double maximumDuration_s,
                                     ChunkCallback onAudioChunk = {});
    // Ends capture and returns the completed file, which the caller then owns. With
    // enforceMinimumDuration a recording under 500 ms is deleted and refused as too short;
    // allowEmptyRecording accepts a recording without audio (an empty mono file).
    QCoro::Task<RecordedAudio> stopRecording(bool enforceMinimumDuration, bool allowEmptyRecording);
    // Ends capture and deletes the file; never throws, harmless without a recording.
    void cancelRecording();

    // Reads the input level into currentLevel() and returns it.
    float refreshAudioLevel();
    float currentLevel() const { return currentLevel_; }

    // While suspended, audio is left out of the file, the chunks and the duration.
    void suspendCapture();
    void resumeCapture();
    // What the running recording has captured so far, in milliseconds.
    qint64 capturedDurationMs() const;

    // The limit timer's interval while a recording runs.
    std::optional<std::chrono::milliseconds> recordingLimitInterval() const;

    // Where the recordings are written.
    const QString& recordingsDirectory() const { return recordingsDirectory_; }

    // The system-default entry, then the microphones by name.
    QList<AudioInputDevice> availableInputDevices() const;
    // The same, or none when the sound system could not be asked.
    std::optional<QList<AudioInputDevice>> readableInputDevices() const;
    QString nameForInputDevice(const QString& id) const;

signals:
    // The recording limit is reached; the recording goes on until it is stopped.
    void maximumDurationReached();

private:
    QList<AudioInputDevice> listInputDevices(AudioInputDeviceList devices) const;
    void armLimitTimer(double maximumDuration_s);
    // Creates the folder, or takes back what others were allowed in an existing one; false
    // when it cannot be made private.
    bool prepareRecordingsDirectory() const;
    void removeLeftoverRecordings() const;

    AudioInputBackend& audioInput_;
    const Localizer& localizer_;
    const QString recordingsDirectory_;
    std::unique_ptr<CaptureSessionAudioRecorder> recorder_;
    std::optional<QUrl> recordingUrl_;
    // Monotonic, so a clock change cannot bend the duration.
    std::optional<std::chrono::steady_clock::time_point> recordingStartTime_;
    // Stopped rather than destroyed when a recording ends: a receiver of its timeout may
    // end the recording while the timer is still delivering that timeout.
    QTimer maxDurationTimer_;
    float currentLevel_ = 0;
};

} // namespace pemroy
