// The settings view model over the real Linux services: the autostart entry and the sound
// server.

#include "core/storage/settings_keys.h"
#include "platform/linux/pulse_audio_input_backend.h"
#include "platform/linux/xdg_autostart_login_item_service.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/texts.h"
#include "ui/settings/settings_test_rig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::SettingsRig;

TEST(SettingsRealComponentsTest, LoginItemTogglesTheAutostartEntry) {
    SettingsRig rig;
    QTemporaryDir home;
    const QString autostart = home.filePath(u"config/autostart"_s);
    XdgAutostartLoginItemService service(autostart, home.filePath(u"pemroy"_s));
    SettingsViewModel::Services services = rig.services();
    SettingsViewModel model(SettingsViewModel::Services{
        services.settings, services.localizer, services.events, services.systemLanguages, service,
        services.relauncher, services.listMicrophones, services.speechModels,
        services.translationService, services.translationAvailability, services.database,
        services.pasteboard, services.makeDiagnosticsReport, services.chooseSaveFile});
    EXPECT_FALSE(model.launchAtLogin());

    model.setLaunchAtLogin(true);
    EXPECT_TRUE(QFile::exists(service.entryPath()));
    EXPECT_TRUE(rig.settings.defaults().boolForKey(settings_keys::launchAtLogin));
    model.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(service.entryPath()));

    if (geteuid() == 0) {
        // Root writes into read-only folders: the refusal cannot be made here.
        return;
    }
    ASSERT_EQ(chmod(autostart.toLocal8Bit().constData(), 0500), 0);
    model.setLaunchAtLogin(true);
    chmod(autostart.toLocal8Bit().constData(), 0700);
    EXPECT_FALSE(model.launchAtLogin());
    ASSERT_TRUE(model.launchAtLoginError());
    EXPECT_FALSE(rig.settings.defaults().boolForKey(settings_keys::launchAtLogin));
}

TEST(SettingsRealComponentsTest, MicrophonesOfARealSoundServerAndAServerThatDies) {
    if (!test::PrivateSoundServer::installed()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    QTemporaryDir clientDir;
    const test::ScopedEnvironment cookie("PULSE_COOKIE", clientDir.filePath(u"cookie"_s).toUtf8());
    auto server = std::make_unique<test::PrivateSoundServer>(
        QStringList{u"module-pipe-source source_name=first file=%1/first format=s16le rate=16000 "
                    "channels=1"_s,
                    u"module-pipe-source source_name=second file=%1/second format=s16le rate=16000 "
                    "channels=1"_s});
    ASSERT_TRUE(server->running());
    SettingsRig rig;
    PulseAudioInputBackend pulse(server->server());
    AudioCaptureManager capture(pulse, rig.localizer, clientDir.filePath(u"data"_s));
    rig.settings.defaults().setString(settings_keys::audioInputDeviceId, u"second"_s);
    SettingsViewModel::Services services = rig.services();
    services.listMicrophones = [&capture] { return capture.readableInputDevices(); };
    SettingsViewModel model(services);

    QStringList ids;
    for (const AudioInputDevice& device : model.audioInputDevices()) {
        ids << device.id;
    }
    EXPECT_EQ(ids, (QStringList{AudioInputDevice::kSystemDefaultId, u"first"_s, u"second"_s}));
    EXPECT_EQ(model.audioInputDeviceId(), u"second"_s);

    server.reset();
    model.refreshAudioInputDevices();
    EXPECT_EQ(model.audioInputDeviceId(), AudioInputDevice::kSystemDefaultId);
    EXPECT_EQ(rig.settings.defaults().stringForKey(settings_keys::audioInputDeviceId), u"second"_s);
}

} // namespace
} // namespace pemroy
