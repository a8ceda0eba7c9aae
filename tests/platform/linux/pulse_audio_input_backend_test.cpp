#include "platform/linux/pulse_audio_input_backend.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace pemroy {
namespace {

// The client keeps its cookie out of the user's home.
class PulseAudioInputBackendTest : public ::testing::Test {
protected:
    QTemporaryDir clientDir_;
    test::ScopedEnvironment cookie_{"PULSE_COOKIE",
                                    clientDir_.filePath(QStringLiteral("cookie")).toUtf8()};
};

TEST_F(PulseAudioInputBackendTest, AuthorizedOnlyWithARealInputSource) {
    if (!test::PrivateSoundServer::installed()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    struct Case {
        const char* name;
        QStringList modules;
        MicrophoneAuthorization expected;
    };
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

// A Unix socket that takes connections and never answers.
class SilentSocket {
public:
    explicit SilentSocket(const QString& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = path.toLocal8Bit();
        std::strncpy(address.sun_path, encoded.constData(), sizeof(address.sun_path) - 1);
        listening_ = fd_ >= 0 &&
                     bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     listen(fd_, 4) == 0;
    }
    ~SilentSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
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
    const Case cases[] = {
        {"no socket", "unix:" + dir.filePath(QStringLiteral("missing")).toUtf8()},
        {"server that never answers", "unix:" + silentPath.toUtf8()},
    };
    for (const Case& c : cases) {
        PulseAudioInputBackend backend(c.server, std::chrono::milliseconds(300));
        const QDeadlineTimer bound(10000);
        EXPECT_EQ(backend.microphoneAuthorization(), MicrophoneAuthorization::notDetermined)
            << c.name;
        EXPECT_FALSE(bound.hasExpired()) << c.name;
    }
}

} // namespace
} // namespace pemroy
