// The tests' private sound server starts on a desktop whose own sound server owns its names on
// the session bus the tests were started from.
#include "support/private_sound_server.h"
#include "support/scaled_time.h"
#include "support/scoped_environment.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include "platform/linux/pulse_audio_input_backend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace pemroy {
namespace {

TEST(PrivateSoundServerTest, StartsBesideADesktopsSoundServerThatOwnsItsNames) {
    if (!test::PrivateSoundServer::installed() || !test::installed(QStringLiteral("dbus-daemon"))) {
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio or dbus-daemon is not installed (scripts/bootstrap "
                                   "installs them)";
    }
    // The desktop's session bus, on which its sound server holds the names every PulseAudio
    // claims.
    const QTemporaryDir session;
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address=1"),
               QStringLiteral("--address=unix:path=") + session.filePath(QStringLiteral("bus"))});
    ASSERT_TRUE(bus.waitForReadyRead(test::scaled(10000))) << "the session bus did not start";
    const QString address = QString::fromUtf8(bus.readLine().trimmed());
    {
        QDBusConnection desktop = QDBusConnection::connectToBus(address, QStringLiteral("desktop"));
        ASSERT_TRUE(desktop.isConnected());
        for (const char* name : {"org.PulseAudio1", "org.pulseaudio.Server"}) {
            ASSERT_TRUE(desktop.interface()->registerService(QString::fromLatin1(name)).value())
                << name;
        }
        const test::ScopedEnvironment sessionBus("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        const test::PrivateSoundServer server(
            {QStringLiteral("module-pipe-source source_name=virtmic file=%1/microphone "
                            "format=s16le rate=16000 channels=1")});
        ASSERT_TRUE(server.running()) << server.log();
        // The server asks for its bus once its modules are loaded: past that, it still serves.
        const QDeadlineTimer deadline(test::scaled(10000));
        while (server.running() && server.log().find("D-Bus") == std::string::npos &&
               !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        PulseAudioInputBackend backend(server.server(), test::scaled(std::chrono::seconds(5)));
        const AudioInputDeviceList devices = backend.inputDevices();
        ASSERT_EQ(devices.microphones.size(), 1u) << server.log();
        EXPECT_EQ(devices.microphones[0].uniqueId, QStringLiteral("virtmic"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    test::stopProcess(bus);
}

} // namespace
} // namespace pemroy
