// The settings view model over the real Linux services: the autostart entry, the sound server
// and the speech recogniser's installed model.

#include "core/storage/settings_keys.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/pulse_audio_input_backend.h"
#include "platform/linux/xdg_autostart_login_item_service.h"
#include "support/event_loop_spin.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/texts.h"
#include "ui/settings/settings_test_rig.h"

#include <QDir>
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

    // A read-only autostart folder; root writes into those anyway, so for root a file stands
    // where the folder should be, which refuses everyone.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_TRUE(QDir(autostart).removeRecursively());
        QFile blocker(autostart);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        ASSERT_EQ(chmod(autostart.toLocal8Bit().constData(), 0500), 0);
    }
    model.setLaunchAtLogin(true);
    if (!root) {
        chmod(autostart.toLocal8Bit().constData(), 0700);
    }
    EXPECT_FALSE(model.launchAtLogin());
    ASSERT_TRUE(model.launchAtLoginError());
    EXPECT_FALSE(rig.settings.defaults().boolForKey(settings_keys::launchAtLogin));
}

// US English is the one model the recogniser has (a Debian package); for Japanese there is none
// to download, and the Engine tab says why.
TEST(SettingsRealComponentsTest, SpeechModelOfTheRealRecogniser) {
    PocketSphinxSpeechEngine engine;
    if (!engine.installedLocales().contains(u"en-US"_s)) {
        GTEST_SKIP() << "the pocketsphinx-en-us model is not installed (scripts/bootstrap does)";
    }
    const SpeechModelManager models(engine);
    SettingsRig rig;
    SettingsViewModel::Services services = rig.services();
    SettingsViewModel model(SettingsViewModel::Services{
        services.settings, services.localizer, services.events, services.systemLanguages,
        services.loginItem, services.relauncher, services.listMicrophones, models,
        services.translationService, services.translationAvailability, services.database,
        services.pasteboard, services.makeDiagnosticsReport, services.chooseSaveFile});

    model.setSttLocale(SpeechRecognitionLocale::english);
    QCoro::Task<void> english = model.checkSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(english));
    EXPECT_TRUE(model.speechModelInstalled());
    EXPECT_FALSE(model.speechModelError());

    model.setSttLocale(SpeechRecognitionLocale::japanese);
    QCoro::Task<void> japanese = model.checkSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(japanese));
    EXPECT_FALSE(model.speechModelInstalled());
    QCoro::Task<void> download = model.downloadSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(download));
    EXPECT_FALSE(model.speechModelInstalled());
    EXPECT_FALSE(model.speechModelDownloading());
    ASSERT_TRUE(model.speechModelError());
    // The engine's own reason reaches the tab.
    EXPECT_TRUE(model.speechModelError()->contains(u"ja-JP"_s))
        << model.speechModelError()->toStdString();
    std::printf("ja-JP refused: %s\n", qPrintable(*model.speechModelError()));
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
