/*
 * Records from a simulated microphone and checks the results: the WAV file, the chunks passed to
 * the callback, the duration, the level, the log and the errors. A test starts a recording through
 * a helper that spins the event loop until the coroutine is done, hands buffers to the simulator,
 * then stops or cancels. Buffers are handled on another thread, so a test that looks at a running
 * recording first suspends or resumes capture, which waits for the buffers already delivered. One
 * manager serves a whole test, so a loop over cases has to bring it back to idle before the next
 * start.
 */
#include "core/audio/audio_capture_manager.h"
#include "core/audio/audio_chunk_router.h"
#include "core/audio/audio_encoder.h"
#include "core/audio/pcm_conversion.h"
#include "core/audio/recording_limit_notice.h"
#include "core/errors/voice_input_error.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/support/async/async_queue.h"
#include "platform/support/platform_error.h"
#include "platform/support/wav_file_reader.h"
#include "support/event_loop_spin.h"
#include "support/scoped_environment.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

using Pace = SimAudioInputBackend::Pace;

// Runs the start to its end on the test's own event loop. An error thrown inside the coroutine
// comes out of resultOf, which is how voiceInputErrorOf and the try blocks below get to see it.
// The assertion is possible here because the function returns nothing; when it fails it leaves
// this helper, not the calling test.
void startRecording(AudioCaptureManager& manager, const QString& deviceId, double limit,
                    AudioCaptureManager::ChunkCallback onAudioChunk = {}) {
    QCoro::Task<void> task = manager.startRecording(deviceId, limit, std::move(onAudioChunk));
    ASSERT_TRUE(test::spinUntilReady(task));
    test::resultOf(task);
}

// For tests that care about neither device nor limit: the system default microphone and 600
// seconds, long enough for the limit not to be reached during a test.
void startRecording(AudioCaptureManager& manager,
                    AudioCaptureManager::ChunkCallback onAudioChunk = {}) {
    startRecording(manager, AudioInputDevice::kSystemDefaultId, 600, std::move(onAudioChunk));
}

// Like startRecording, but with a result to return. A fatal gtest assertion needs a void function,
// so a stop that never finishes is reported by an exception instead, which also ends the calling
// test.
RecordedAudio stopRecording(AudioCaptureManager& manager, bool enforceMinimumDuration,
                            bool allowEmptyRecording) {
    QCoro::Task<RecordedAudio> task =
        manager.stopRecording(enforceMinimumDuration, allowEmptyRecording);
    if (!test::spinUntilReady(task)) {
        throw std::runtime_error("the stop never finished");
    }
    return test::resultOf(task);
}

// The VoiceInputError that `action` throws; none when it throws nothing (any other exception
// passes on).
template <typename Action> std::optional<VoiceInputError> voiceInputErrorOf(Action action) {
    try {
        action();
    } catch (const VoiceInputError& error) {
        // Returned by value, so the caller can look at the case and the detail after the exception
        // itself is gone.
        return error;
    }
    return std::nullopt;
}

// Turns the outcome of a call into one string, so that a single comparison checks both the kind of
// error and its text. No error and an error of another case give bracketed texts, which match none
// of the expected messages and show in the failure output what happened instead.
std::string encodingFailureText(const std::optional<VoiceInputError>& error) {
    if (!error) {
        return "(no error)";
    }
    if (error->errorCase() != VoiceInputError::Case::encodingFailed) {
        return std::string("(another case: ") + error->what() + ")";
    }
    return error->detail().toStdString();
}

// The frequency is fixed at 440 Hz; tests vary the format, the length and sometimes the amplitude.
PcmBuffer tone(PcmSampleFormat format, double rate, int channels, qint64 frames,
               double amplitude = 0.5) {
    return SimAudioInputBackend::tone(format, rate, channels, frames, 440, amplitude);
}

// A buffer of one constant value: its power is exactly 20 log10(value) dB.
PcmBuffer constant(float value, qint64 frames = 160) {
    const std::vector<float> samples(static_cast<size_t>(frames), value);
    PcmBuffer buffer;
    buffer.sampleFormat = PcmSampleFormat::float32;
    buffer.sampleRate = 16000;
    buffer.channelCount = 1;
    buffer.frameCount = frames;
    // This QByteArray constructor copies the bytes, so the buffer stays valid after the local
    // vector is gone.
    buffer.data = QByteArray(reinterpret_cast<const char*>(samples.data()),
                             qsizetype(frames * sizeof(float)));
    return buffer;
}

// Builds the bytes a recording of these buffers should hold. It uses the same convertToInt16 that
// the project provides, so a comparison with it shows lost, repeated or reordered frames rather
// than a wrong conversion formula.
QByteArray concatenatedInt16(const std::vector<PcmBuffer>& buffers) {
    QByteArray bytes;
    for (const PcmBuffer& buffer : buffers) {
        const PcmBuffer converted = convertToInt16(buffer);
        // Cut to the frames the buffer declares, so that bytes beyond them, if there were any,
        // would not count as audio.
        bytes += converted.data.left(qsizetype(converted.frameCount * converted.bytesPerFrame()));
    }
    return bytes;
}

// Chunks as the capture thread hands them over.
class ChunkLog {
public:
    AudioCaptureManager::ChunkCallback callback() {
        // The callback keeps a plain pointer to this log, so the log has to outlive the recording
        // it is given to.
        return [this](const CapturedAudioChunk& chunk) {
            // Chunks arrive on the capture thread while the test's thread may be reading, so both
            // vectors are touched under the lock.
            const std::lock_guard lock(mutex_);
            chunks_.push_back(chunk.buffer());
            threads_.push_back(std::this_thread::get_id());
        };
    }
    std::vector<PcmBuffer> chunks() const {
        const std::lock_guard lock(mutex_);
        // A copy made under the lock, which the test can go through while further chunks arrive.
        return chunks_;
    }
    std::vector<std::thread::id> threads() const {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<PcmBuffer> chunks_;
    std::vector<std::thread::id> threads_;
};

// The members depend on their order. The platform comes first because the simulator and the
// localizer are taken from it, the temporary folder exists before TMPDIR is pointed at it, and the
// manager comes last because it uses the microphone, the localizer and the data folder.
// Destruction runs the other way round, so the manager goes while the things it refers to still
// exist.
class AudioCaptureManagerTest : public ::testing::Test {
protected:
    // The manager's microphone, also while a test installs a platform of its own.
    SimAudioInputBackend& microphone() { return microphone_; }
    QStringList recordingFiles() const { return recordingFilesIn(manager_.recordingsDirectory()); }
    // Static and with the folder as an argument, so that a test can also look into the shared
    // temporary folder, where no such file may appear.
    static QStringList recordingFilesIn(const QString& directory) {
        return QDir(directory).entryList({QStringLiteral("recording_*.wav")}, QDir::Files,
                                         QDir::Name);
    }
    // Capture handles buffers on its own thread; resuming waits for the ones delivered so far.
    void waitForDeliveredBuffers() { manager_.resumeCapture(); }

    test::ScopedPlatform platform_;
    // The shared temporary folder, which no recording may use.
    QTemporaryDir temp_;
    // Set before the manager is constructed, so that a recording placed in the system's temporary
    // folder would land in temp_ and be found there.
    test::ScopedEnvironment tmpdir_{"TMPDIR", temp_.path().toUtf8()};
    QTemporaryDir data_;
    SimAudioInputBackend& microphone_ = simAudioInput();
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    AudioCaptureManager manager_{microphone_, localizer_, data_.path()};
};

TEST_F(AudioCaptureManagerTest, RecordingLimitIsRefusedBelowHalfASecondAndCappedAtTenMinutes) {
    struct Case {
        const char* name;
        double limitSeconds;
        std::optional<std::chrono::milliseconds> expectedInterval; // none: refused
    };
    // The refused limits come first: lastOpenedDevice is expected to be empty for them, which
    // holds as long as no earlier case has opened the microphone. Not a number has a case of its
    // own because each ordered comparison with it is false, so a bare "limit < 0.5" would let it
    // through.
    const Case cases[] = {
        {"0.49 s", 0.49, std::nullopt},
        {"not a number", NAN, std::nullopt},
        {"0.5 s", 0.5, std::chrono::milliseconds(500)},
        {"600 s", 600, std::chrono::minutes(10)},
        {"900 s", 900, std::chrono::minutes(10)},
    };
    for (const Case& c : cases) {
        const std::optional<VoiceInputError> error = voiceInputErrorOf(
            [&] { startRecording(manager_, AudioInputDevice::kSystemDefaultId, c.limitSeconds); });
        if (!c.expectedInterval) {
            EXPECT_EQ(encodingFailureText(error), "Recording duration limit is too short")
                << c.name;
            EXPECT_FALSE(microphone().lastOpenedDevice()) << c.name << ": nothing was opened";
            EXPECT_FALSE(manager_.recordingLimitInterval()) << c.name;
            // A refused start leaves nothing to cancel.
            continue;
        }
        // 900 seconds is not an error: the start succeeds and the interval is lowered to ten
        // minutes, the same as for 600.
        EXPECT_FALSE(error) << c.name << ": " << encodingFailureText(error);
        EXPECT_EQ(manager_.recordingLimitInterval(), c.expectedInterval) << c.name;
        // The next case can start only from an idle manager, since a start during a recording is
        // refused.
        manager_.cancelRecording();
        EXPECT_FALSE(manager_.recordingLimitInterval()) << c.name;
    }
}

TEST_F(AudioCaptureManagerTest, LimitTimerOnlyCallsItsCallback) {
    int reached = 0;
    QObject::connect(&manager_, &AudioCaptureManager::maximumDurationReached,
                     [&reached] { ++reached; });
    // Half a second is the shortest limit accepted, which keeps the real wait for the timer short.
    startRecording(manager_, AudioInputDevice::kSystemDefaultId, 0.5);
    ASSERT_TRUE(test::spinUntil([&] { return reached == 1; }));
    EXPECT_TRUE(microphone().isCapturing()) << "reaching the limit stops nothing by itself";
    // The microphone still takes audio after the limit. 8000 frames at 16000 per second are 500
    // ms, exactly the minimum that the stop enforces on the next line. The duration follows the
    // frames and not the clock, which has already run for longer.
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 8000));
    EXPECT_EQ(stopRecording(manager_, true, false).durationMs, 500);
    // Still one after the stop: stopping does not report the limit a second time.
    EXPECT_EQ(reached, 1);
}

TEST_F(AudioCaptureManagerTest, UnknownOrDefaultDeviceIdentifiersRecordFromTheDefaultMicrophone) {
    const AudioInputDeviceInfo usb{QStringLiteral("usb-1"), QStringLiteral("USB Mic")};
    const AudioInputDeviceInfo builtIn{QStringLiteral("builtin"), QStringLiteral("Built-in Mic")};
    // The default is the second microphone in the list, so a manager that simply took the first
    // one would fail the cases that expect the default.
    microphone().setMicrophones({usb, builtIn}, builtIn.uniqueId);
    struct Case {
        const char* name;
        QString deviceId;
        AudioInputDeviceInfo expected;
    };
    const Case cases[] = {
        {"system default", AudioInputDevice::kSystemDefaultId, builtIn},
        {"empty identifier", QString(), builtIn},
        {"unplugged microphone", QStringLiteral("gone"), builtIn},
        {"chosen microphone", usb.uniqueId, usb},
    };
    for (const Case& c : cases) {
        startRecording(manager_, c.deviceId, 600);
        EXPECT_EQ(microphone().lastOpenedDevice(), c.expected) << c.name;
        // Looks at the newest log line alone. With an empty log, value(0) gives an empty string,
        // so the check fails without reading past the end.
        EXPECT_TRUE(platform_->logStore->recentLines(1).value(0).contains(
            QStringLiteral("Recording with input: ") + c.expected.localizedName))
            << c.name;
        // Ends the recording without keeping a file, so the next case can open another device.
        manager_.cancelRecording();
    }
}

TEST_F(AudioCaptureManagerTest, FailedStartsLeaveNoRecordingAndTheNextStartWorks) {
    struct Case {
        const char* name;
        // Puts the simulator into the state that makes the start fail; the lines after the inner
        // block undo each of these states.
        std::function<void(SimAudioInputBackend&)> breakIt;
        std::string expectedEncodingFailure; // empty: the platform's error passes on
    };
    const Case cases[] = {
        {"no microphone at all",
         [](SimAudioInputBackend& mic) { mic.setMicrophones({}, std::nullopt); },
         "No audio input device is available"},
        {"session does not run",
         [](SimAudioInputBackend& mic) { mic.setSessionsFailToStart(true); },
         "Audio capture session did not start"},
        {"device cannot be opened",
         [](SimAudioInputBackend& mic) { mic.setOpenFailure(QStringLiteral("Device busy")); }, ""},
    };
    // Taken before the first case empties the list, so that the original microphones and default
    // can be put back after each case.
    const AudioInputDeviceList healthy = microphone().inputDevices();
    ASSERT_TRUE(healthy.defaultDevice.has_value());
    for (const Case& c : cases) {
        {
            c.breakIt(microphone());
            // Both kinds of error are caught by hand because the cases differ: the first two
            // expect the manager's own VoiceInputError, while a device that cannot be opened lets
            // the PlatformError through with its message unchanged.
            try {
                startRecording(manager_);
                ADD_FAILURE() << c.name << ": the start succeeded";
            } catch (const VoiceInputError& error) {
                EXPECT_EQ(encodingFailureText(error), c.expectedEncodingFailure) << c.name;
            } catch (const PlatformError& error) {
                // An empty expected text marks the case in which a PlatformError is right; in the
                // other two it is a failure.
                EXPECT_TRUE(c.expectedEncodingFailure.empty()) << c.name;
                EXPECT_EQ(error.message(), QStringLiteral("Device busy")) << c.name;
            }
            EXPECT_FALSE(microphone().isCapturing()) << c.name;
            // The stop allows an empty recording, so a refusal cannot be about missing audio: it
            // shows that the failed start left no session behind.
            EXPECT_EQ(encodingFailureText(
                          voiceInputErrorOf([&] { stopRecording(manager_, false, true); })),
                      "No active recording session")
                << c.name;
            EXPECT_TRUE(recordingFiles().isEmpty()) << c.name;
        }
        // Resets the three settings together, whichever the case has changed, so that no case
        // inherits the fault of the one before.
        microphone().setMicrophones(healthy.microphones, healthy.defaultDevice->uniqueId);
        microphone().setSessionsFailToStart(false);
        microphone().setOpenFailure(std::nullopt);
        // With a working microphone again, the same manager records.
        startRecording(manager_);
        // 1600 frames at 16000 per second give the 100 ms expected below.
        microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
        const RecordedAudio recorded = stopRecording(manager_, false, false);
        EXPECT_EQ(recorded.durationMs, 100) << c.name;
        // Without this the next case would find the file when it checks that its failed start left
        // none.
        AudioEncoder().deleteTemporaryFile(recorded.fileUrl);
    }
}

// The mode bits of a file for its owner, its group and others.
QFileDevice::Permissions modeOf(const QString& path) {
    // Qt reports the rights of the current user in flags of their own, next to those of the owner.
    // They are masked out so that a test can compare for equality with owner flags alone, and a
    // right for the group or others makes the comparison fail.
    return QFile::permissions(path) &
           ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST_F(AudioCaptureManagerTest, RecordingsArePrivateAndWhatAnEarlierRunLeftIsDeleted) {
    const QString folder = QDir(data_.path()).filePath(QStringLiteral("Recordings"));
    EXPECT_EQ(manager_.recordingsDirectory(), folder);
    // A folder left readable by everybody is taken back.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The manager was constructed before this, so the private mode found below must have been set
    // in the course of starting or writing the recording.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));

    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    waitForDeliveredBuffers(); // the file is made with the first buffer
    const QStringList running = recordingFiles();
    // Fatal, because running[0] is read further down.
    ASSERT_EQ(running.size(), 1);
    EXPECT_TRUE(recordingFilesIn(temp_.path()).isEmpty()) << "nothing in the shared folder";
    EXPECT_EQ(modeOf(folder),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(modeOf(QDir(folder).filePath(running[0])),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The program is killed in the middle of that recording; the next start deletes it, and
    // only what a recording is named.
    const QString unrelated = QDir(folder).filePath(QStringLiteral("notes.txt"));
    // A file in the same folder whose name does not match the recording pattern; it has to survive
    // the cleanup.
    QFile note(unrelated);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();
    // The first manager is deliberately left in the middle of its recording, so its file lies in
    // the folder as after a kill. Nothing is started on the second manager before the check, so it
    // is the constructor that deletes the leftover.
    AudioCaptureManager nextRun(microphone_, localizer_, data_.path());
    EXPECT_TRUE(recordingFilesIn(folder).isEmpty());
    EXPECT_TRUE(QFile::exists(unrelated));
    // Its file is already gone, and the cancel must cope with that. It also ends the capture on
    // the microphone that both managers share, before the second one uses it.
    manager_.cancelRecording();

    // A folder removed while the program runs is made again for the next recording.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The constructor ran while the folder still existed, so the folder found below was made
    // again, with private rights, by this recording.
    startRecording(nextRun);
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    nextRun.resumeCapture(); // waits for the delivered buffer, as above
    EXPECT_EQ(recordingFilesIn(folder).size(), 1);
    EXPECT_EQ(modeOf(folder),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    nextRun.cancelRecording();
    EXPECT_TRUE(recordingFilesIn(folder).isEmpty());
}

TEST_F(AudioCaptureManagerTest, StartWhileRecordingFailsAndTheRunningRecordingGoesOn) {
    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    // The refused start must not disturb the running one: 1600 frames before it and 1600 after it
    // add up to the 200 ms below, and a single file exists.
    EXPECT_EQ(encodingFailureText(voiceInputErrorOf([&] { startRecording(manager_); })),
              "Recording is already active");
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    const RecordedAudio recorded = stopRecording(manager_, false, false);
    EXPECT_EQ(recorded.durationMs, 200);
    EXPECT_EQ(recordingFiles().size(), 1);
}

TEST_F(AudioCaptureManagerTest, FileAndChunksHoldEveryCapturedFrameAs16BitAtTheDeviceFormat) {
    struct Case {
        const char* name;
        PcmSampleFormat format;
        double rate;
        int channels;
        std::vector<qint64> bufferFrames;
        // All frames divided by the rate: 8000 at 16000 are 500 ms, ten times 480 at 48000 are 100
        // ms, 441 and 882 at 44100 are 30 ms, and 160 at 16000 are 10 ms.
        qint64 expectedDurationMs;
    };
    const Case cases[] = {
        {"16 kHz mono 16-bit", PcmSampleFormat::int16, 16000, 1, {1600, 1600, 4800}, 500},
        {"48 kHz stereo float", PcmSampleFormat::float32, 48000, 2, std::vector<qint64>(10, 480),
         100},
        {"44.1 kHz mono 32-bit", PcmSampleFormat::int32, 44100, 1, {441, 882}, 30},
        {"a buffer without frames makes nothing", PcmSampleFormat::int16, 16000, 1, {0, 160}, 10},
    };
    const QRegularExpression fileName(
        QStringLiteral("^recording_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
                       "\\.wav$"));
    for (const Case& c : cases) {
        ChunkLog log;
        startRecording(manager_, log.callback());
        // Kept in the device's format and converted only for the comparison, so the file can be
        // checked against what was handed in.
        std::vector<PcmBuffer> delivered;
        qint64 totalFrames = 0;
        for (const qint64 frames : c.bufferFrames) {
            delivered.push_back(tone(c.format, c.rate, c.channels, frames));
            totalFrames += frames;
            // Stops the test at once when the simulator does not take a buffer, since the
            // comparisons below would then fail for a misleading reason.
            ASSERT_TRUE(microphone().deliver(delivered.back())) << c.name;
        }
        const RecordedAudio recorded = stopRecording(manager_, false, false);

        EXPECT_EQ(recorded.durationMs, c.expectedDurationMs) << c.name;
        // The file keeps the rate and the channel count of the device; just the sample format
        // changes, to 16 bits.
        EXPECT_EQ(recorded.sampleRate, int(c.rate)) << c.name;
        EXPECT_EQ(recorded.format, AudioFormat::wav) << c.name;
        const QFileInfo file(recorded.fileUrl.toLocalFile());
        EXPECT_EQ(file.absolutePath(), QFileInfo(manager_.recordingsDirectory()).absoluteFilePath())
            << c.name;
        EXPECT_TRUE(fileName.match(file.fileName()).hasMatch())
            << c.name << ": " << file.fileName().toStdString();

        // Read back from disk after the stop, so this also covers the header, from which the
        // reader takes the rate, the channels and the number of frames.
        const PcmBuffer written = WavFileReader::readAll(file.filePath());
        EXPECT_EQ(written.sampleRate, c.rate) << c.name;
        EXPECT_EQ(written.channelCount, c.channels) << c.name;
        EXPECT_EQ(written.frameCount, totalFrames) << c.name;
        EXPECT_EQ(written.data, concatenatedInt16(delivered)) << c.name;

        // Every written buffer went to the callback on the capture thread, in order, as the
        // very samples of the file.
        const std::vector<PcmBuffer> chunks = log.chunks();
        // One chunk for each buffer that has frames: for {0, 160} that is one, so the empty buffer
        // must not reach the callback as an empty chunk.
        EXPECT_EQ(qint64(chunks.size()),
                  qint64(std::count_if(c.bufferFrames.begin(), c.bufferFrames.end(),
                                       [](qint64 frames) { return frames > 0; })))
            << c.name;
        QByteArray chunkBytes;
        for (const PcmBuffer& chunk : chunks) {
            EXPECT_EQ(chunk.sampleFormat, PcmSampleFormat::int16) << c.name;
            EXPECT_EQ(chunk.sampleRate, c.rate) << c.name;
            EXPECT_EQ(chunk.channelCount, c.channels) << c.name;
            chunkBytes += chunk.data;
        }
        // Chunks joined in order of arrival must equal the file's samples, which fails if one is
        // missing, doubled or out of place.
        EXPECT_EQ(chunkBytes, written.data) << c.name;
        // No callback may run on the thread of the test, which is also the one that starts and
        // stops the recording.
        for (const std::thread::id thread : log.threads()) {
            EXPECT_NE(thread, std::this_thread::get_id()) << c.name;
        }
        // Deleted in each case, so the empty folder after the loop shows that no case left a
        // second file behind.
        AudioEncoder().deleteTemporaryFile(recorded.fileUrl);
    }
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(AudioCaptureManagerTest, MinimumDurationAndEmptyRecordings) {
    struct Case {
        const char* name;
        qint64 frames16kHz; // 0: no buffer at all
        bool enforceMinimumDuration;
        bool allowEmptyRecording;
        std::optional<qint64> expectedDurationMs; // none: refused as too short
        // Set exactly in the cases that have no expected duration; it is the length that the error
        // must report.
        std::optional<qint64> tooShortDurationMs;
    };
    // 7984 frames at 16000 per second are 499 ms and are refused, while 8000 are 500 ms and pass,
    // so the limit itself is allowed. In the last case the minimum wins over the permission to be
    // empty: 0 ms is too short.
    const Case cases[] = {
        {"exactly 500 ms", 8000, true, false, 500, std::nullopt},
        {"499 ms", 7984, true, false, std::nullopt, 499},
        {"500 ms without the minimum", 8000, false, false, 500, std::nullopt},
        {"empty recording allowed", 0, false, true, 0, std::nullopt},
        {"empty recording allowed but too short", 0, true, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        startRecording(manager_);
        if (c.frames16kHz > 0) {
            microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, c.frames16kHz));
        }
        std::optional<RecordedAudio> recorded;
        const std::optional<VoiceInputError> error = voiceInputErrorOf([&] {
            // Stays unset when the stop throws, so the branch for success can tell the two
            // outcomes apart.
            recorded = stopRecording(manager_, c.enforceMinimumDuration, c.allowEmptyRecording);
        });
        if (c.tooShortDurationMs) {
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->errorCase(), VoiceInputError::Case::recordingTooShort) << c.name;
            EXPECT_EQ(error->durationMs(), *c.tooShortDurationMs) << c.name;
            EXPECT_TRUE(recordingFiles().isEmpty()) << c.name << ": the file is deleted";
        } else {
            ASSERT_TRUE(recorded) << c.name << ": " << encodingFailureText(error);
            EXPECT_EQ(recorded->durationMs, *c.expectedDurationMs) << c.name;
            EXPECT_TRUE(QFileInfo::exists(recorded->fileUrl.toLocalFile())) << c.name;
            // The other branch checks that the folder is empty, so a recording that was kept has
            // to be removed before the next case.
            AudioEncoder().deleteTemporaryFile(recorded->fileUrl);
        }
        // Either way the manager is idle again.
        EXPECT_EQ(
            encodingFailureText(voiceInputErrorOf([&] { stopRecording(manager_, false, true); })),
            "No active recording session")
            << c.name;
    }
}

TEST_F(AudioCaptureManagerTest, RecordingWithoutAudioGivesAnEmptyMonoFileOnlyWhenAllowed) {
    startRecording(manager_);
    const RecordedAudio empty = stopRecording(manager_, false, true);
    EXPECT_EQ(empty.durationMs, 0);
    // No buffer arrived to give a format, so the file falls back to 44100 Hz and one channel and
    // is still a readable WAV file.
    EXPECT_EQ(empty.sampleRate, 44100);
    const PcmBuffer contents = WavFileReader::readAll(empty.fileUrl.toLocalFile());
    EXPECT_EQ(contents.channelCount, 1);
    EXPECT_EQ(contents.sampleRate, 44100);
    EXPECT_EQ(contents.frameCount, 0);
    AudioEncoder().deleteTemporaryFile(empty.fileUrl);

    startRecording(manager_);
    EXPECT_EQ(
        encodingFailureText(voiceInputErrorOf([&] { stopRecording(manager_, false, false); })),
        "No audio samples were captured");
    // A stop refused for want of audio is followed by a cancel, after which no file may remain. A
    // recording that is too short needs no cancel, as the test above shows.
    manager_.cancelRecording();
    EXPECT_TRUE(recordingFiles().isEmpty());
}

TEST_F(AudioCaptureManagerTest, DurationRoundingToZeroFallsBackToTheClockUnlessEmptyIsAllowed) {
    // One frame at 48 kHz is 0.02 ms: 0 once rounded.
    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::float32, 48000, 1, 1));
    // With empty recordings allowed, the rounded 0 is a valid answer and is returned as it is.
    EXPECT_EQ(stopRecording(manager_, false, true).durationMs, 0);

    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::float32, 48000, 1, 1));
    // Gives the clock something to measure: the frame count still rounds to 0, so the 20 ms or
    // more expected below can come from the elapsed time alone.
    QThread::msleep(20);
    const RecordedAudio recorded = stopRecording(manager_, false, false);
    EXPECT_GE(recorded.durationMs, 20) << "the time since the start";
    EXPECT_EQ(recorded.sampleRate, 48000);
}

TEST_F(AudioCaptureManagerTest, CaptureFailuresCountOnlyWhenNothingWasWritten) {
    PcmBuffer shortOfData = tone(PcmSampleFormat::int16, 16000, 1, 160);
    // Claims 200 frames while the data holds 160: 400 bytes would be needed and 320 are there, so
    // the conversion has to refuse the buffer and not read past its end.
    shortOfData.frameCount = 200;
    PcmBuffer noFormat = tone(PcmSampleFormat::int16, 16000, 1, 160);
    noFormat.sampleRate = 0;
    PcmBuffer noData = tone(PcmSampleFormat::int16, 16000, 1, 160);
    noData.data.clear();
    const PcmBuffer good = tone(PcmSampleFormat::int16, 16000, 1, 1600);
    // Valid by itself, but it has two channels. Delivered after a mono buffer, it does not fit the
    // format the recording began with.
    const PcmBuffer stereo = tone(PcmSampleFormat::int16, 16000, 2, 160);
    struct Case {
        const char* name;
        std::vector<PcmBuffer> buffers;
        QString firstFailure;
        // The number of log lines expected, one for each buffer that fails, whereas the error
        // thrown by the stop carries the first failure alone.
        int failureCount;
        bool stopSucceeds;
    };
    const Case cases[] = {
        {"every buffer fails to convert",
         {shortOfData, shortOfData},
         QStringLiteral("Audio PCM buffer conversion failed"),
         2,
         false},
        {"buffer without a format",
         {noFormat},
         QStringLiteral("Audio sample format is unavailable"),
         1,
         false},
        {"buffer without data",
         {noData},
         QStringLiteral("Audio buffer list is unavailable"),
         1,
         false},
        {"a failure after audio was written",
         {good, stereo, good},
         QStringLiteral("Audio converter could not be created"),
         1,
         true},
    };
    for (const Case& c : cases) {
        // A log of its own for each case, so that lines from earlier cases are not counted. The
        // manager goes on using the fixture's microphone, because microphone_ was bound when the
        // fixture was made.
        test::ScopedPlatform freshLog;
        startRecording(manager_);
        for (const PcmBuffer& buffer : c.buffers) {
            microphone().deliver(buffer);
        }
        // The same text serves twice: as the detail of the error thrown by the stop and as the
        // filter for the log lines.
        const QString expected = QStringLiteral("Audio sample write failed: ") + c.firstFailure;
        const std::optional<VoiceInputError> error =
            voiceInputErrorOf([&] { stopRecording(manager_, false, false); });
        if (c.stopSucceeds) {
            // In this case the stop succeeds although the stereo buffer in the middle was refused:
            // one failed buffer does not spoil a recording that holds audio.
            EXPECT_FALSE(error) << c.name << ": " << encodingFailureText(error);
            EXPECT_EQ(recordingFiles().size(), 1) << c.name;
        } else {
            EXPECT_EQ(encodingFailureText(error), expected.toStdString()) << c.name;
            // The stop has thrown and the recording is still there; the cancel removes it so that
            // the next case can start.
            manager_.cancelRecording();
        }
        const QStringList lines = freshLog->logStore->recentLines(10).filter(expected);
        EXPECT_EQ(lines.size(), c.failureCount) << c.name << ": every failure is logged";
        EXPECT_TRUE(lines.value(0).contains(QStringLiteral("[error]"))) << c.name;
        // Clears what the successful case has left, since its file is returned to nobody here.
        for (const QString& file : recordingFiles()) {
            QFile::remove(QDir(manager_.recordingsDirectory()).filePath(file));
        }
    }
}

TEST_F(AudioCaptureManagerTest, CancelAfterAFailedStopDeletesTheFileAndClearsTheManager) {
    PcmBuffer shortOfData = tone(PcmSampleFormat::int16, 16000, 1, 160);
    shortOfData.frameCount = 200;
    startRecording(manager_);
    microphone().deliver(shortOfData);
    // Only the fact that the stop fails matters here; the test above checks the text.
    EXPECT_FALSE(encodingFailureText(voiceInputErrorOf([&] {
                     stopRecording(manager_, false, false);
                 })).empty());
    EXPECT_EQ(recordingFiles().size(), 1) << "the file stays until the cancel";
    manager_.cancelRecording();
    EXPECT_TRUE(recordingFiles().isEmpty());
    // Asked with empty recordings allowed, so the refusal must mean that no session exists and not
    // that audio is missing.
    EXPECT_EQ(encodingFailureText(voiceInputErrorOf([&] { stopRecording(manager_, false, true); })),
              "No active recording session");
    manager_.cancelRecording(); // harmless when idle

    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    // Cancelling a healthy recording discards it too, even though it holds 100 ms of audio, and
    // releases the microphone.
    manager_.cancelRecording();
    EXPECT_TRUE(recordingFiles().isEmpty());
    EXPECT_FALSE(microphone().isCapturing());
}

TEST_F(AudioCaptureManagerTest, SecondStopFailsAndChangesNothing) {
    startRecording(manager_);
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 1600));
    const RecordedAudio recorded = stopRecording(manager_, false, false);
    // The first stop has ended the session, so the second finds none. It must also keep its hands
    // off the finished file, which now belongs to whoever received the result.
    EXPECT_EQ(
        encodingFailureText(voiceInputErrorOf([&] { stopRecording(manager_, false, false); })),
        "No active recording session");
    EXPECT_TRUE(QFileInfo::exists(recorded.fileUrl.toLocalFile()));
}

TEST_F(AudioCaptureManagerTest, SuspendedAudioIsInNeitherFileNorChunksNorDurationButMovesTheLevel) {
    ChunkLog log;
    startRecording(manager_, log.callback());
    const PcmBuffer before = tone(PcmSampleFormat::int16, 16000, 1, 160, 0.25);
    const PcmBuffer during = constant(0.5f, 1600); // -6 dB
    // Three different amplitudes tell the buffers apart in the comparison of bytes. The 160 frames
    // before and the 320 after make 10 and 20 ms, the 30 ms expected, while the 1600 in between
    // would have added 100.
    const PcmBuffer after = tone(PcmSampleFormat::int16, 16000, 1, 320, 0.125);
    microphone().deliver(before);
    manager_.suspendCapture();
    microphone().deliver(during);
    manager_.suspendCapture(); // waits for the buffer delivered while suspended
    // The level maps -60 to 0 dB onto 0 to 1. A constant 0.5 is 20 log10(0.5) = -6.0206 dB, which
    // gives about 0.9, so the suspended buffer was measured although it was not recorded.
    EXPECT_NEAR(manager_.refreshAudioLevel(), (60 - 6.0206) / 60, 1e-4);
    manager_.resumeCapture();
    microphone().deliver(after);
    const RecordedAudio recorded = stopRecording(manager_, false, false);

    EXPECT_EQ(recorded.durationMs, 30);
    EXPECT_EQ(WavFileReader::readAll(recorded.fileUrl.toLocalFile()).data,
              concatenatedInt16({before, after}));
    // One chunk from before and one from after; the suspended buffer was not handed to the
    // callback.
    EXPECT_EQ(log.chunks().size(), 2u);
}

TEST_F(AudioCaptureManagerTest, LevelFollowsTheLastBufferAndIsZeroWithoutARecording) {
    EXPECT_EQ(manager_.refreshAudioLevel(), 0);
    startRecording(manager_);
    EXPECT_EQ(manager_.refreshAudioLevel(), 0) << "no buffer yet";
    struct Case {
        float value;
        float expectedLevel;
    };
    // 0.0316228 is -30 dB, halfway up the 60 dB scale, so 0.5. 0.001 is -60 dB, the bottom, and
    // 1.0 is 0 dB, the top. Silence has no finite value in dB and must come out as 0. The loud
    // case follows the quiet ones, so a level kept from an earlier buffer would be noticed.
    const Case cases[] = {{0.0316228f, 0.5f}, {0.0f, 0.0f}, {0.001f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        microphone().deliver(constant(c.value));
        // Without this wait the level could still be that of the previous case.
        waitForDeliveredBuffers();
        EXPECT_NEAR(manager_.refreshAudioLevel(), c.expectedLevel, 1e-4) << c.value;
        EXPECT_EQ(manager_.currentLevel(), manager_.refreshAudioLevel());
    }
    stopRecording(manager_, false, false);
    // Read before another refresh: the stop itself has to reset the stored level.
    EXPECT_EQ(manager_.currentLevel(), 0);
    EXPECT_EQ(manager_.refreshAudioLevel(), 0);
}

// A recognition session's input: an unbounded queue that nobody reads while capture runs.
class QueuedSession : public AudioChunkSink {
public:
    // Returns without waiting for a reader, because it runs on the capture thread.
    void append(const CapturedAudioChunk& chunk) override { queue_.push(chunk); }
    // Must be called before drain can end: it lets next() return nothing once the queued chunks
    // have been taken.
    void finish() { queue_.finish(); }
    // Takes the chunks out in the order they were pushed. The coroutine works on this object's
    // queue, so the session has to live until the task is done.
    QCoro::Task<std::vector<CapturedAudioChunk>> drain() {
        std::vector<CapturedAudioChunk> chunks;
        while (std::optional<CapturedAudioChunk> chunk = co_await queue_.next()) {
            chunks.push_back(std::move(*chunk));
        }
        co_return chunks;
    }

private:
    AsyncQueue<CapturedAudioChunk> queue_;
};

// The samples of the chunks joined in order, in the same form as the data of a WAV file that has
// been read back.
QByteArray bytesOf(const std::vector<CapturedAudioChunk>& chunks) {
    QByteArray bytes;
    for (const CapturedAudioChunk& chunk : chunks) {
        bytes += chunk.buffer().data;
    }
    return bytes;
}

TEST_F(AudioCaptureManagerTest, CaptureNeverWaitsForRecognitionAndLosesNoChunk) {
    const auto router = std::make_shared<AudioChunkRouter>();
    const auto session = std::make_shared<QueuedSession>();
    router->setTarget(session);
    // The lambda holds a shared pointer of its own, so the router lives as long as the callback
    // does.
    startRecording(manager_, [router](const CapturedAudioChunk& chunk) { router->route(chunk); });
    // Ten seconds of 48 kHz stereo in 10 ms buffers, played as fast as the machine allows
    // while recognition reads nothing.
    std::vector<PcmBuffer> buffers;
    for (int i = 0; i < 1000; ++i) {
        // Each buffer has its own pitch, from 100 to 1099 Hz, so a chunk that is lost, repeated or
        // swapped changes the bytes compared at the end. 1000 buffers of 480 frames at 48000 per
        // second are the 10000 ms expected.
        buffers.push_back(
            SimAudioInputBackend::tone(PcmSampleFormat::float32, 48000, 2, 480, 100 + i, 0.5));
    }
    microphone().play(buffers, Pace::asFastAsPossible);
    // Playing runs on its own, so a stop before the last buffer would cut the recording short.
    microphone().waitUntilPlayed();
    const RecordedAudio recorded = stopRecording(manager_, false, false);
    EXPECT_EQ(recorded.durationMs, 10000);

    session->finish();
    // The first read from the queue, after the recording has already stopped: the capture got
    // through without a reader.
    QCoro::Task<std::vector<CapturedAudioChunk>> drained = session->drain();
    ASSERT_TRUE(test::spinUntilReady(drained));
    const std::vector<CapturedAudioChunk> chunks = test::resultOf(drained);
    EXPECT_EQ(chunks.size(), buffers.size());
    EXPECT_EQ(bytesOf(chunks), WavFileReader::readAll(recorded.fileUrl.toLocalFile()).data);
}

TEST_F(AudioCaptureManagerTest, RetargetingWhileSuspendedSplitsTheChunksBetweenSessions) {
    const auto router = std::make_shared<AudioChunkRouter>();
    const auto first = std::make_shared<QueuedSession>();
    const auto second = std::make_shared<QueuedSession>();
    router->setTarget(first);
    startRecording(manager_, [router](const CapturedAudioChunk& chunk) { router->route(chunk); });
    for (int i = 0; i < 5; ++i) {
        // The lengths grow by one, from 160 to 164 here and from 320 to 322 below, so a chunk can
        // be recognised by its frame count.
        microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 160 + i));
    }
    // Suspending waits for the five buffers already delivered, so they have reached the first
    // session before the target changes. Without it, a late one could be routed to the second.
    manager_.suspendCapture();
    microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 999)); // left out
    router->setTarget(second);
    manager_.resumeCapture();
    for (int i = 0; i < 3; ++i) {
        microphone().deliver(tone(PcmSampleFormat::int16, 16000, 1, 320 + i));
    }
    const RecordedAudio recorded = stopRecording(manager_, false, false);

    first->finish();
    second->finish();
    QCoro::Task<std::vector<CapturedAudioChunk>> firstChunks = first->drain();
    QCoro::Task<std::vector<CapturedAudioChunk>> secondChunks = second->drain();
    ASSERT_TRUE(test::spinUntilReady(firstChunks) && test::spinUntilReady(secondChunks));
    const std::vector<CapturedAudioChunk> before = test::resultOf(firstChunks);
    const std::vector<CapturedAudioChunk> after = test::resultOf(secondChunks);
    // Fatal, because back() and front() are called on these lists below.
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(before.back().buffer().frameCount, 164);
    EXPECT_EQ(after.front().buffer().frameCount, 320);
    // The recording is not split: its file holds the audio of both sessions one after the other,
    // without the 999 frames left out.
    EXPECT_EQ(bytesOf(before) + bytesOf(after),
              WavFileReader::readAll(recorded.fileUrl.toLocalFile()).data);
}

TEST_F(AudioCaptureManagerTest, DeviceListStartsWithTheSystemDefaultThenMicrophonesByName) {
    // The name of the default entry is localized, so the language is fixed before the lists are
    // compared.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("ja"));
    const AudioInputDeviceInfo builtIn{QStringLiteral("b1"), QStringLiteral("Built-in")};
    const AudioInputDeviceInfo builtInToo{QStringLiteral("b2"), QStringLiteral("Built-in")};
    const AudioInputDeviceInfo usb10{QStringLiteral("u10"), QStringLiteral("USB mic 10")};
    const AudioInputDeviceInfo usb2{QStringLiteral("u2"), QStringLiteral("usb Mic 2")};
    struct Case {
        const char* name;
        std::vector<AudioInputDeviceInfo> microphones;
        std::optional<QString> defaultId;
        QList<AudioInputDevice> expected;
    };
    // Delivered out of order on purpose. By plain text "10" would sort before "2", and capitals
    // before small letters. The two microphones called Built-in can be told apart by their
    // identifiers alone, which shows that equal names keep their order.
    const Case cases[] = {
        {"no input at all",
         {},
         std::nullopt,
         {{AudioInputDevice::kSystemDefaultId, QStringLiteral("システムデフォルト"), true}}},
        {"sorted by name, digits by value, case ignored, equal names in discovery order",
         {usb10, builtIn, usb2, builtInToo},
         builtIn.uniqueId,
         {{AudioInputDevice::kSystemDefaultId, QStringLiteral("システムデフォルト（Built-in）"),
           true},
          {QStringLiteral("b1"), QStringLiteral("Built-in"), false},
          {QStringLiteral("b2"), QStringLiteral("Built-in"), false},
          {QStringLiteral("u2"), QStringLiteral("usb Mic 2"), false},
          {QStringLiteral("u10"), QStringLiteral("USB mic 10"), false}}},
    };
    for (const Case& c : cases) {
        microphone().setMicrophones(c.microphones, c.defaultId);
        EXPECT_EQ(manager_.availableInputDevices(), c.expected) << c.name;
    }

    struct Name {
        QString id;
        QString expected;
    };
    // Relies on the microphones set by the last case above. An unknown identifier is named as the
    // plain system default, without the microphone in brackets that the real default entry shows.
    const Name names[] = {
        {AudioInputDevice::kSystemDefaultId, QStringLiteral("システムデフォルト（Built-in）")},
        {QStringLiteral("b2"), QStringLiteral("Built-in")},
        {QStringLiteral("unknown"), QStringLiteral("システムデフォルト")},
    };
    for (const Name& n : names) {
        EXPECT_EQ(manager_.nameForInputDevice(n.id), n.expected) << n.id.toStdString();
    }
    // The same manager answers in the new language, so the name is looked up at each call and not
    // kept from construction.
    platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    EXPECT_EQ(manager_.availableInputDevices().first().name,
              QStringLiteral("System Default (Built-in)"));
}

TEST(RecordingLimitNoticeTest, OnlyTheLimitHasANoticeInWholeMinutes) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    struct Case {
        const char* name;
        // None stands for a recording that ended without a stated reason, which gives no notice,
        // just like a stop by the user.
        std::optional<RecordingStopReason> reason;
        double limitSeconds;
        DisplayLanguage language;
        std::optional<QString> expected;
    };
    const auto japanese = [](int minutes) {
        return QStringLiteral("録音の上限（%1分）に達したため、ここまでを文字起こしします。")
            .arg(minutes);
    };
    // 90 s are 1.5 minutes and become 2, 89 s are about 1.48 and become 1. 20 s would round to 0
    // and are raised to 1, so the notice never speaks of a limit of no minutes.
    const Case cases[] = {
        {"600 s", RecordingStopReason::maximumDurationReached, 600, DisplayLanguage::japanese,
         japanese(10)},
        {"90 s rounds half up", RecordingStopReason::maximumDurationReached, 90,
         DisplayLanguage::japanese, japanese(2)},
        {"89 s", RecordingStopReason::maximumDurationReached, 89, DisplayLanguage::japanese,
         japanese(1)},
        {"20 s is at least a minute", RecordingStopReason::maximumDurationReached, 20,
         DisplayLanguage::japanese, japanese(1)},
        {"English", RecordingStopReason::maximumDurationReached, 600, DisplayLanguage::english,
         QStringLiteral("The recording limit (10 min) was reached, so what was recorded up to "
                        "here will be transcribed.")},
        {"user stop", RecordingStopReason::userRequested, 600, DisplayLanguage::japanese,
         std::nullopt},
        {"no reason", std::nullopt, 600, DisplayLanguage::japanese, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingLimitNotice::message(localizer, c.reason, c.limitSeconds, c.language),
                  c.expected)
            << c.name;
    }
}

TEST(AudioEncoderTest, DeletingIgnoresAMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    QFile file(path);
    // Opening for writing creates the file, so the first deletion has something to remove.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const AudioEncoder encoder;
    encoder.deleteTemporaryFile(QUrl::fromLocalFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    encoder.deleteTemporaryFile(QUrl::fromLocalFile(path)); // nothing left: no error
}

} // namespace
} // namespace pemroy
