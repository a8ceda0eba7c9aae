#include "platform/linux/pulse_audio_input_backend.h"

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

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), previous_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (wasSet_) {
            qputenv(name_, previous_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    QByteArray previous_;
    bool wasSet_;
};

// A sound server of this test's own, reachable only through its socket, with the modules
// given ("%1" in them: the server's folder) and nothing else.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const QStringList& modules) {
        QStringList arguments = {QStringLiteral("-n"),
                                 QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("--disable-shm=yes"),
                                 QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 "
                                                "socket=") +
                                     socketPath()};
        for (const QString& module : modules) {
            arguments << QStringLiteral("-L") << QString(module).replace("%1", dir_.path());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        environment.remove(QStringLiteral("DISPLAY"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        process_.start(QStringLiteral("pulseaudio"), arguments);
        process_.waitForStarted();
        const QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socketPath()) && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            QThread::msleep(20);
        }
    }
    ~PrivateSoundServer() {
        process_.kill();
        process_.waitForFinished();
    }

    bool running() const { return QFileInfo::exists(socketPath()); }
    std::string log() const {
        QFile file(dir_.filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    QByteArray server() const { return "unix:" + socketPath().toUtf8(); }

private:
    QString socketPath() const { return dir_.filePath(QStringLiteral("native")); }

    QTemporaryDir dir_;
    QProcess process_;
};

// The client keeps its cookie out of the user's home.
class PulseAudioInputBackendTest : public ::testing::Test {
protected:
    QTemporaryDir clientDir_;
    ScopedEnvironment cookie_{"PULSE_COOKIE",
                              clientDir_.filePath(QStringLiteral("cookie")).toUtf8()};
};

TEST_F(PulseAudioInputBackendTest, AuthorizedOnlyWithARealInputSource) {
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()) {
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
        const PrivateSoundServer server(c.modules);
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
