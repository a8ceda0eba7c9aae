/*
 * Manages one recording at a time, from a private WAV file to the finished result, and lists the
 * microphones to choose from. startRecording makes the folder and file name, starts the recorder
 * and arms the limit timer; stopRecording or cancelRecording ends the session. The file's URL and
 * the start time together mark an active recording, and both are cleared when it ends. A finished
 * file passes to the caller, while a cancelled or too short one is deleted here.
 */
#include "core/audio/audio_capture_manager.h"

#include "core/coding/uuid_text.h"
#include "core/errors/voice_input_error.h"
#include "platform/support/private_files.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <algorithm>

namespace pemroy {
namespace {

// Failures to start or stop share the encodingFailed kind and differ only in this text, which is
// not localized.
VoiceInputError recordingFailure(const char* text) {
    return VoiceInputError::encodingFailed(QString::fromUtf8(text));
}

// Used both to name new files and to find leftovers: if the naming changes, files left under the
// old names are no longer cleaned up.
const QString kRecordingPrefix = QStringLiteral("recording_");
const QString kRecordingSuffix = QStringLiteral(".wav");

QString newRecordingPath(const QString& directory) {
    return QDir(directory).filePath(kRecordingPrefix + uuidText(QUuid::createUuid()) +
                                    kRecordingSuffix);
}

// The platform's "localized standard" order: the user's locale, case- and width-insensitive,
// digits by value. Without a locale (C), English order still compares digits by value.
QCollator deviceNameCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C) {
        locale = QLocale(QLocale::English);
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // "Mic 2" comes before "Mic 10", which a comparison by character would reverse.
    collator.setNumericMode(true);
    return collator;
}

} // namespace

AudioCaptureManager::AudioCaptureManager(AudioInputBackend& audioInput, const Localizer& localizer,
                                         const QString& dataDirectory, QObject* parent)
    : QObject(parent), audioInput_(audioInput), localizer_(localizer),
      recordingsDirectory_(QDir(dataDirectory).filePath(QStringLiteral("Recordings"))),
      recorder_(std::make_unique<CaptureSessionAudioRecorder>(audioInput, localizer)) {
    maxDurationTimer_.setSingleShot(true);
    // Qt's default coarse timers may be off by up to five percent, which is three seconds in a
    // one-minute limit.
    maxDurationTimer_.setTimerType(Qt::PreciseTimer);
    connect(&maxDurationTimer_, &QTimer::timeout, this,
            &AudioCaptureManager::maximumDurationReached);
    // Must come before any recording in this folder: a second manager built over the same data
    // directory would delete the file the first is writing.
    removeLeftoverRecordings();
}

bool AudioCaptureManager::prepareRecordingsDirectory() const {
    // The data folder above it too, should it be missing.
    return PrivateFiles::ensurePrivateFolder(recordingsDirectory_);
}

void AudioCaptureManager::removeLeftoverRecordings() const {
    // Every recording is deleted when its dictation ends; one still here was cut short with
    // the process that wrote it.
    const QDir directory(recordingsDirectory_);
    // A missing folder gives an empty list, and files with other names are left alone.
    const QStringList leftovers = directory.entryList(
        {kRecordingPrefix + QLatin1Char('*') + kRecordingSuffix}, QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers) {
        QFile::remove(directory.filePath(name));
    }
}

AudioCaptureManager::~AudioCaptureManager() = default;

// Contains no suspension, so the recorder is already running, or the exception stored in the task,
// when the call returns.
QCoro::Task<void> AudioCaptureManager::startRecording(QString deviceId, double maximumDuration_s,
                                                      ChunkCallback onAudioChunk) {
    // `!(a >= b)` also refuses NaN.
    if (!(maximumDuration_s >= 0.5)) {
        throw recordingFailure("Recording duration limit is too short");
    }
    // Made again for each recording: the folder may have been removed while the program ran.
    if (!prepareRecordingsDirectory()) {
        throw recordingFailure("The recordings folder cannot be created or made private");
    }
    const QString path = newRecordingPath(recordingsDirectory_);
    // The recorder knows the system default as no device at all, not by the id used in the list.
    const std::optional<QString> recorderDevice = deviceId == AudioInputDevice::kSystemDefaultId
                                                      ? std::nullopt
                                                      : std::optional<QString>(deviceId);
    recorder_->startRecording(path, recorderDevice, std::move(onAudioChunk));
    // Set only after the recorder has started: if that throws, no session counts as active and the
    // timer stays off.
    recordingUrl_ = QUrl::fromLocalFile(path);
    recordingStartTime_ = std::chrono::steady_clock::now();
    armLimitTimer(maximumDuration_s);
    co_return;
}

// An infinite limit passes the check in startRecording and is cut here to
// kLongestRecordingSeconds; 0.5 s, the smallest accepted, becomes 500 ms.
void AudioCaptureManager::armLimitTimer(double maximumDuration_s) {
    const std::chrono::duration<double> limit(
        std::min(maximumDuration_s, kLongestRecordingSeconds));
    maxDurationTimer_.start(std::chrono::round<std::chrono::milliseconds>(limit));
}

// The full interval the timer was set to, not the time left. Empty when no limit is running, also
// once it has expired.
std::optional<std::chrono::milliseconds> AudioCaptureManager::recordingLimitInterval() const {
    if (!maxDurationTimer_.isActive()) {
        return std::nullopt;
    }
    return maxDurationTimer_.intervalAsDuration();
}

QCoro::Task<RecordedAudio> AudioCaptureManager::stopRecording(bool enforceMinimumDuration,
                                                              bool allowEmptyRecording) {
    if (!recordingUrl_ || !recordingStartTime_) {
        throw recordingFailure("No active recording session");
    }
    // Stopped before the wait below, so the limit cannot be announced for a recording that is
    // already ending.
    maxDurationTimer_.stop();
    // If this throws, the URL and start time stay set, and cancelRecording can still delete the
    // file.
    const AudioCaptureStopResult stopped = co_await recorder_->stopRecording(allowEmptyRecording);
    qint64 durationMs = stopped.durationMs;
    // When the recorder reports no duration, the time since the start stands in for it, pauses
    // included. A caller that allows an empty recording gets the reported value, even 0.
    if (!allowEmptyRecording && durationMs < 1) {
        durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - *recordingStartTime_)
                         .count();
    }
    const QUrl url = *recordingUrl_;
    recordingUrl_.reset();
    recordingStartTime_.reset();
    currentLevel_ = 0;
    // The session is already cleared, so the file must be deleted here: nothing else in this
    // object knows its path any more. A duration of exactly kShortestRecordingMs is accepted.
    if (enforceMinimumDuration && durationMs < kShortestRecordingMs) {
        QFile::remove(url.toLocalFile());
        throw VoiceInputError::recordingTooShort(durationMs);
    }
    co_return RecordedAudio{
        .fileUrl = url,
        .durationMs = durationMs,
        .sampleRate = int(stopped.sampleRate),
        .format = AudioFormat::wav,
    };
}

// Also works without an active recording, when there is no file to delete. The recorder is stopped
// before its file is removed.
void AudioCaptureManager::cancelRecording() {
    maxDurationTimer_.stop();
    recorder_->cancelRecording();
    if (recordingUrl_) {
        QFile::remove(recordingUrl_->toLocalFile());
    }
    recordingUrl_.reset();
    recordingStartTime_.reset();
    currentLevel_ = 0;
}

float AudioCaptureManager::refreshAudioLevel() {
    currentLevel_ = recorder_->normalizedAudioLevel();
    return currentLevel_;
}

// The limit timer runs on during a pause, so the limit counts the time since the start and not the
// captured audio.
void AudioCaptureManager::suspendCapture() {
    recorder_->suspendCapture();
}

void AudioCaptureManager::resumeCapture() {
    recorder_->resumeCapture();
}

qint64 AudioCaptureManager::capturedDurationMs() const {
    return recorder_->capturedDurationMs();
}

// Does not tell an unreachable audio system from one without microphones; readableInputDevices
// does, by returning nothing.
QList<AudioInputDevice> AudioCaptureManager::availableInputDevices() const {
    return listInputDevices(audioInput_.inputDevices());
}

std::optional<QList<AudioInputDevice>> AudioCaptureManager::readableInputDevices() const {
    AudioInputDeviceList devices = audioInput_.inputDevices();
    if (!devices.reachable) {
        return std::nullopt;
    }
    return listInputDevices(std::move(devices));
}

// Takes the devices by value so that they can be sorted in place. The system default is added
// first, outside the sort, so the result is never empty: two microphones give three entries.
QList<AudioInputDevice> AudioCaptureManager::listInputDevices(AudioInputDeviceList devices) const {
    const QString defaultName =
        devices.defaultDevice ? localizer_.format(QStringLiteral("audio.device.systemDefaultNamed"),
                                                  {devices.defaultDevice->localizedName})
                              : localizer_.text(QStringLiteral("audio.device.systemDefault"));
    const QCollator collator = deviceNameCollator();
    // Stable, so microphones with equal names keep the order in which the backend gave them.
    std::stable_sort(devices.microphones.begin(), devices.microphones.end(),
                     [&collator](const AudioInputDeviceInfo& a, const AudioInputDeviceInfo& b) {
                         return collator.compare(a.localizedName, b.localizedName) < 0;
                     });
    QList<AudioInputDevice> result;
    result.reserve(qsizetype(devices.microphones.size()) + 1);
    result.append(AudioInputDevice{AudioInputDevice::kSystemDefaultId, defaultName, true});
    for (const AudioInputDeviceInfo& microphone : devices.microphones) {
        result.append(AudioInputDevice{microphone.uniqueId, microphone.localizedName, false});
    }
    return result;
}

// The system default's id finds the first entry, which includes the current device's name if there
// is one. An unknown id, such as that of an unplugged microphone, gets the plain default text.
QString AudioCaptureManager::nameForInputDevice(const QString& id) const {
    for (const AudioInputDevice& device : availableInputDevices()) {
        if (device.id == id) {
            return device.name;
        }
    }
    return localizer_.text(QStringLiteral("audio.device.systemDefault"));
}

} // namespace pemroy
