/*
 * Runs the PulseAudio input backend against private sound servers and a mute socket, checking
 * microphone authorization, device listing, capture and recovery from a lost server. A pipe source
 * stands in for a microphone: a test writes raw samples into its FIFO, the server streams them to
 * a capture session, and the session's handler gathers bytes that are searched for what was
 * written. Handlers share those buffers with the test thread, so both sides take a mutex. The
 * server must be up, and the recording started, before samples go in. Tests that need a real
 * server skip when pulseaudio is not installed.
 */
#include "platform/linux/pulse_audio_input_backend.h"

#include "core/audio/audio_capture_manager.h"
#include "core/audio/captured_audio_duration.h"
#include "platform/support/platform_error.h"
#include "platform/support/serial_queue.h"
#include "platform/support/wav_file_reader.h"
#include "support/event_loop_spin.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

// The client keeps its cookie out of the user's home.
class PulseAudioInputBackendTest : public ::testing::Test {
protected:
    // Must stay above cookie_: members are initialized in declaration order, and cookie_ builds
    // its path from this directory.
    QTemporaryDir clientDir_;
    test::ScopedEnvironment cookie_{"PULSE_COOKIE",
                                    clientDir_.filePath(QStringLiteral("cookie")).toUtf8()};
};

TEST_F(PulseAudioInputBackendTest, AuthorizedOnlyWithARealInputSource) {
    if (!test::PrivateSoundServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    struct Case {
        const char* name;
        QStringList modules;
        MicrophoneAuthorization expected;
    };
    // A null sink is an output, yet the server also offers its monitor as a source. The first case
    // therefore has a source but no microphone and expects denied; the second adds a pipe source
    // to the same sink, so that source alone must change the answer.
    const Case cases[] = {
        {"only the monitor of an output",
         {QStringLiteral("module-null-sink")},
         MicrophoneAuthorization::denied},
        {"a microphone",
         {QStringLiteral("module-null-sink"),
          QStringLiteral("module-pipe-source source_name=virtmic file=%1/mic format=s16le "
                         "rate=16000 channels=1")},
         MicrophoneAuthorization::authorized},
    };
    for (const Case& c : cases) {
        const test::PrivateSoundServer server(c.modules);
        ASSERT_TRUE(server.running()) << c.name << "\n" << server.log();
        PulseAudioInputBackend backend(server.server(), std::chrono::seconds(5));
        EXPECT_EQ(backend.microphoneAuthorization(), c.expected) << c.name;
    }
}

// Writes raw samples into the FIFO that a pipe source reads.
bool writeToFifo(const QString& path, const QByteArray& bytes) {
    // With O_NONBLOCK, opening a FIFO for writing fails at once when nobody has it open for
    // reading, instead of blocking the test until a reader appears.
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    qsizetype written = 0;
    // A write may take only part of the bytes, so the loop resumes at the offset reached. An
    // error, including a full pipe on this non-blocking descriptor, ends it, and the caller then
    // gets false because written falls short of the size.
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            break;
        }
        written += n;
    }
    close(fd);
    return written == bytes.size();
}

TEST_F(PulseAudioInputBackendTest, ListsMicrophonesAndRecordsFromAPipeSourceIntact) {
    if (!test::PrivateSoundServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    const test::PrivateSoundServer server(
        {QStringLiteral("module-null-sink"),
         QStringLiteral("module-pipe-source source_name=virtmic file=%1/mic format=s16le "
                        "rate=16000 channels=1")});
    if (!server.running()) {
        PEMROY_SKIP_UNLESS_CI() << "a private pulseaudio server cannot start here:\n"
                                << server.log();
    }
    PulseAudioInputBackend backend(server.server(), std::chrono::seconds(5));

    const AudioInputDeviceList devices = backend.inputDevices();
    // Fatal on a mismatch, because the lines below index the first microphone.
    ASSERT_EQ(devices.microphones.size(), 1u) << "the null sink's monitor is no microphone";
    EXPECT_EQ(devices.microphones[0].uniqueId, QStringLiteral("virtmic"));
    EXPECT_FALSE(devices.microphones[0].localizedName.isEmpty());
    EXPECT_EQ(devices.defaultDevice, devices.microphones[0]);
    EXPECT_THROW(backend.makeCaptureSession({QStringLiteral("missing"), QStringLiteral("x")}),
                 PlatformError);

    // The whole capture path over the real server: manager, recorder, stream, file.
    const test::ScopedPlatform platform;
    platform->audioInput =
        std::make_unique<PulseAudioInputBackend>(server.server(), std::chrono::seconds(5));
    QTemporaryDir temp;
    const test::ScopedEnvironment tmpdir("TMPDIR", temp.path().toUtf8());
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    AudioCaptureManager manager(*platform->audioInput, localizer, temp.path());
    // Guards chunkBytes and chunkFrames, which the chunk handler fills while the test thread polls
    // them.
    std::mutex mutex;
    QByteArray chunkBytes;
    qint64 chunkFrames = 0;
    QCoro::Task<void> started = manager.startRecording(
        AudioInputDevice::kSystemDefaultId, 600, [&](const CapturedAudioChunk& chunk) {
            const std::lock_guard lock(mutex);
            EXPECT_EQ(chunk.buffer().sampleFormat, PcmSampleFormat::int16);
            chunkBytes += chunk.buffer().data;
            chunkFrames += chunk.buffer().frameCount;
        });
    ASSERT_TRUE(test::spinUntilReady(started));
    test::resultOf(started);

    // 0.3 s of a tone whose every sample differs from its neighbours, so a shifted, cut or
    // doubled copy cannot pass for it.
    std::vector<qint16> samples(4800);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The sine stays within 8000 either way and the rest adds 1 to 7, so the sum lies between
        // -7999 and 8007 and fits a qint16. Sample 0 is 0 + 0 + 1 = 1, and sample 1 is 400 + 1 + 1
        // = 402.
        samples[i] = qint16(std::lround(8000 * std::sin(double(i) * 0.05)) + qint16(i % 7) + 1);
    }
    const QByteArray spoken(reinterpret_cast<const char*>(samples.data()),
                            qsizetype(samples.size() * sizeof(qint16)));
    ASSERT_TRUE(writeToFifo(server.directory() + QStringLiteral("/mic"), spoken));
    // Searches the accumulated bytes rather than one chunk, since the tone may be split over
    // several chunks and have other sound before or after it. The result is only asserted after
    // the recording has been stopped, so a tone that never arrives still ends in an orderly stop.
    const bool heard = test::spinUntil([&] {
        const std::lock_guard lock(mutex);
        return chunkBytes.contains(spoken);
    });
    QCoro::Task<RecordedAudio> stopped = manager.stopRecording(false, false);
    ASSERT_TRUE(test::spinUntilReady(stopped));
    const RecordedAudio recorded = test::resultOf(stopped);
    ASSERT_TRUE(heard) << "the samples written to the source never arrived";

    const PcmBuffer file = WavFileReader::readAll(recorded.fileUrl.toLocalFile());
    EXPECT_EQ(recorded.sampleRate, 16000);
    EXPECT_EQ(file.sampleRate, 16000);
    EXPECT_EQ(file.channelCount, 1);
    const std::lock_guard lock(mutex);
    // The file must hold exactly what the handler was given, frame for frame, including whatever
    // surrounds the tone.
    EXPECT_EQ(file.frameCount, chunkFrames);
    EXPECT_EQ(file.data, chunkBytes);
    EXPECT_TRUE(file.data.contains(spoken));
    EXPECT_EQ(recorded.durationMs, CapturedAudioDuration::milliseconds(chunkFrames, 16000));
    // The tone alone is 4800 frames, and 4800 / 16000 s is 300 ms; a recording that contains it
    // whole cannot be shorter.
    EXPECT_GE(recorded.durationMs, 300);
}

// The backend keeps one connection to the server; a server that went away and came back is
// reached again by the next question and the next recording, not left broken.
TEST_F(PulseAudioInputBackendTest, ReachesAServerThatCameBackAfterItWentAway) {
    if (!test::PrivateSoundServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    const QTemporaryDir folder;
    const QStringList modules = {
        QStringLiteral("module-pipe-source source_name=virtmic file=%1/mic format=s16le "
                       "rate=16000 channels=1")};
    const AudioInputDeviceInfo microphone{QStringLiteral("virtmic"), QStringLiteral("mic")};
    // Built before any server runs, from the address a server in this folder will have. The same
    // backend then lives through both servers, which is what makes the reconnection observable.
    PulseAudioInputBackend backend(test::PrivateSoundServer::serverIn(folder.path()),
                                   std::chrono::seconds(5));
    {
        const test::PrivateSoundServer first(modules, folder.path());
        if (!first.running()) {
            PEMROY_SKIP_UNLESS_CI() << "a private pulseaudio server cannot start here:\n"
                                    << first.log();
        }
        // The socket is there before the microphone's module is loaded.
        ASSERT_TRUE(test::spinUntil([&] {
            return backend.microphoneAuthorization() == MicrophoneAuthorization::authorized;
        }));
        // The session is a temporary, so it is started and destroyed within this statement, while
        // the first server is still running.
        backend.makeCaptureSession(microphone)->start();
    }
    EXPECT_EQ(backend.microphoneAuthorization(), MicrophoneAuthorization::notDetermined)
        << "the server is gone";
    EXPECT_THROW(backend.makeCaptureSession(microphone), PlatformError);

    // The killed server left its socket and its microphone's pipe behind.
    QFile::remove(folder.filePath(QStringLiteral("native")));
    QFile::remove(folder.filePath(QStringLiteral("mic")));
    const test::PrivateSoundServer second(modules, folder.path());
    ASSERT_TRUE(second.running()) << second.log();
    ASSERT_TRUE(test::spinUntil([&] {
        return backend.microphoneAuthorization() == MicrophoneAuthorization::authorized;
    })) << "asked again after the restart";
    const AudioInputDeviceList devices = backend.inputDevices();
    EXPECT_TRUE(devices.reachable);
    // Checked fatally because the next line dereferences it.
    ASSERT_TRUE(devices.defaultDevice);
    EXPECT_EQ(devices.defaultDevice->uniqueId, microphone.uniqueId);

    const std::unique_ptr<AudioCaptureSession> session = backend.makeCaptureSession(microphone);
    SerialQueue queue(QStringLiteral("test.capture"));
    std::mutex mutex;
    QByteArray heard;
    // Set before start() so that the first buffers already have somewhere to go.
    session->setBufferHandler(&queue, [&](const PcmBuffer& buffer) {
        const std::lock_guard lock(mutex);
        heard += buffer.data;
    });
    session->start();
    ASSERT_TRUE(session->isRunning());
    // 3200 bytes are 1600 samples, or 0.1 s at 16000 Hz mono. The bytes are not zero, so silence
    // from the source cannot match them.
    const QByteArray spoken(3200, '\x11');
    ASSERT_TRUE(writeToFifo(folder.filePath(QStringLiteral("mic")), spoken));
    EXPECT_TRUE(test::spinUntil([&] {
        const std::lock_guard lock(mutex);
        return heard.contains(spoken);
    })) << "the recording after the restart hears nothing";
    // queue, mutex and heard are declared after session and so are destroyed before it; the
    // capture has to be stopped while the handler's targets still exist.
    session->stop();
}

// A Unix socket that takes connections and never answers.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = path.toLocal8Bit();
        // Copies at most one byte less than the array holds; the zeroed struct supplies the
        // terminator.
        std::strncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path) - 1);
        // True only if socket, bind and listen each succeed, with the first failure skipping the
        // rest. Nothing ever calls accept: the kernel completes connections into the backlog, so a
        // client connects and then waits for a reply that does not come.
        listening_ = fd_ >= 0 &&
                     bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 4) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    // The object owns its descriptor, and a copy would close it a second time.
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    bool listening() const { return listening_; }

private:
    int fd_;
    bool listening_ = false;
};

TEST_F(PulseAudioInputBackendTest, UnreachableOrSilentServerIsNotDetermined) {
    QTemporaryDir dir;
    const QString silentPath = dir.filePath(QStringLiteral("silent"));
    const SilentSocket silent(silentPath);
    ASSERT_TRUE(silent.listening());
    struct Case {
        const char* name;
        QByteArray server;
    };
    // The two cases fail differently: with no socket the connection itself is refused, while the
    // silent one accepts it, leaving only the backend's 300 ms limit to end the wait.
    const Case cases[] = {
        {"no socket", "unix:" + dir.filePath(QStringLiteral("missing")).toUtf8()},
        {"server that never answers", "unix:" + silentPath.toUtf8()},
    };
    for (const Case& c : cases) {
        PulseAudioInputBackend backend(c.server, std::chrono::milliseconds(300));
        // Far above the 300 ms limit, so a slow machine does not fail the test but a wait that
        // ignores the limit does. It is read after the call returns and does not interrupt it.
        const QDeadlineTimer bound(test::scaled(10000));
        EXPECT_EQ(backend.microphoneAuthorization(), MicrophoneAuthorization::notDetermined)
            << c.name;
        EXPECT_FALSE(bound.hasExpired()) << c.name;
    }
}

// A server that hangs while several threads ask (the window's own check and a press on its
// button): each waits on the same connection, and the one whose time runs out first drops it
// under the others, which must then give up too, not read the dropped connection.
TEST_F(PulseAudioInputBackendTest, CallersWaitingTogetherOnAHungServerAllGiveUp) {
    QTemporaryDir dir;
    const QString silentPath = dir.filePath(QStringLiteral("silent"));
    const SilentSocket silent(silentPath);
    ASSERT_TRUE(silent.listening());
    PulseAudioInputBackend backend("unix:" + silentPath.toUtf8(), std::chrono::milliseconds(500));

    // Starts at authorized, an answer the test does not accept, so an element left unwritten shows
    // up as a failure. The vector keeps its size while the threads run, so their references stay
    // valid, and each thread writes only its own element, which needs no lock.
    std::vector<MicrophoneAuthorization> answers(4, MicrophoneAuthorization::authorized);
    std::vector<std::thread> callers;
    for (MicrophoneAuthorization& answer : answers) {
        callers.emplace_back([&backend, &answer] { answer = backend.microphoneAuthorization(); });
    }
    // Joining first makes the threads' writes visible here before the answers are read.
    for (std::thread& caller : callers) {
        caller.join();
    }
    for (const MicrophoneAuthorization answer : answers) {
        EXPECT_EQ(answer, MicrophoneAuthorization::notDetermined);
    }
}

} // namespace
} // namespace pemroy
