// The settings over the real Linux services: the autostart entry, the sound server, the speech
// recogniser's installed model, the translation engine, and the diagnostics report collected
// from a real history file and saved through the Privacy tab.

#include "core/coding/settings_keys.h"
#include "core/diagnostics/diagnostics_report_builder.h"
#include "core/permissions/permission_manager.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/pulse_audio_input_backend.h"
#include "platform/linux/xdg_autostart_login_item_service.h"
#include "support/event_loop_spin.h"
#include "support/private_sound_server.h"
#include "support/scoped_environment.h"
#include "support/skip_unless_ci.h"
#include "support/texts.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_rig.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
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
    SettingsViewModels::Services services = rig.services();
    // The initialiser goes by position: `service` takes the sixth place, where the rig's own
    // loginItem would stand, and the other fifteen members are passed on as the rig made them. A
    // member added to Services or moved within it has to be followed here.
    SettingsViewModels model(SettingsViewModels::Services{
        services.settings, services.localizer, services.events, services.hotkeys,
        services.systemLanguages, service, services.relauncher, services.listMicrophones,
        services.speechModels, services.translationService, services.translationAvailability,
        services.database, services.pasteboard, services.makeDiagnosticsReport,
        services.chooseSaveFile, services.permissions});
    EXPECT_FALSE(model.general().launchAtLogin());

    model.general().setLaunchAtLogin(true);
    EXPECT_TRUE(QFile::exists(service.entryPath()));
    EXPECT_TRUE(rig.settings.defaults().boolForKey(settings_keys::launchAtLogin));
    model.general().setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(service.entryPath()));

    // A read-only autostart folder; root writes into those anyway, so for root a file stands
    // where the folder should be, which refuses everyone.
    const bool root = geteuid() == 0;
    if (root) {
        // The folder is there from the first switch-on and has to go before a file can take its
        // name. The blocker is closed when this block ends, but the file itself stays on disk for
        // the attempt below.
        ASSERT_TRUE(QDir(autostart).removeRecursively());
        QFile blocker(autostart);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
        ASSERT_EQ(chmod(autostart.toLocal8Bit().constData(), 0500), 0);
    }
    model.general().setLaunchAtLogin(true);
    // The write permission comes back before any assertion can return early, so that whatever the
    // attempt left in the folder can be deleted with the temporary home.
    if (!root) {
        chmod(autostart.toLocal8Bit().constData(), 0700);
    }
    // A refused switch must not look like a success: the view model still reads off, an error is
    // there to show, and the stored flag, which the first switch-on had turned to true, is false.
    EXPECT_FALSE(model.general().launchAtLogin());
    ASSERT_TRUE(model.general().launchAtLoginError());
    EXPECT_FALSE(rig.settings.defaults().boolForKey(settings_keys::launchAtLogin));
}

// US English is the one model the recogniser has (a Debian package); for Japanese there is none
// to download, and the Engine tab says why.
TEST(SettingsRealComponentsTest, SpeechModelOfTheRealRecogniser) {
    PocketSphinxSpeechEngine engine;
    if (!engine.installedLocales().contains(u"en-US"_s)) {
        PEMROY_SKIP_UNLESS_CI()
            << "the pocketsphinx-en-us model is not installed (scripts/bootstrap does)";
    }
    const SpeechModelManager models(engine);
    SettingsRig rig;
    SettingsViewModels::Services services = rig.services();
    SettingsViewModels model(SettingsViewModels::Services{
        services.settings, services.localizer, services.events, services.hotkeys,
        services.systemLanguages, services.loginItem, services.relauncher, services.listMicrophones,
        models, services.translationService, services.translationAvailability, services.database,
        services.pasteboard, services.makeDiagnosticsReport, services.chooseSaveFile,
        services.permissions});

    model.languages().setSttLocale(SpeechRecognitionLocale::english);
    QCoro::Task<void> english = model.engine().checkSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(english));
    EXPECT_TRUE(model.engine().speechModelInstalled());
    EXPECT_FALSE(model.engine().speechModelError());

    model.languages().setSttLocale(SpeechRecognitionLocale::japanese);
    QCoro::Task<void> japanese = model.engine().checkSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(japanese));
    EXPECT_FALSE(model.engine().speechModelInstalled());
    // A refused download still ends as a finished task. The failure is read from the view model's
    // state: not installed, no longer downloading, and an error text.
    QCoro::Task<void> download = model.engine().downloadSpeechModel();
    ASSERT_TRUE(test::spinUntilReady(download));
    EXPECT_FALSE(model.engine().speechModelInstalled());
    EXPECT_FALSE(model.engine().speechModelDownloading());
    ASSERT_TRUE(model.engine().speechModelError());
    // The engine's own reason reaches the tab.
    EXPECT_TRUE(model.engine().speechModelError()->contains(u"ja-JP"_s))
        << model.engine().speechModelError()->toStdString();
    std::printf("ja-JP refused: %s\n", qPrintable(*model.engine().speechModelError()));
}

TEST(SettingsRealComponentsTest, MicrophonesOfARealSoundServerAndAServerThatDies) {
    if (!test::PrivateSoundServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "pulseaudio is not installed (scripts/bootstrap installs it)";
    }
    QTemporaryDir clientDir;
    // PULSE_COOKIE tells PulseAudio which cookie file to use. It is set before the server and the
    // backend are created and points into the temporary folder, so the cookie in the user's home
    // is not involved.
    const test::ScopedEnvironment cookie("PULSE_COOKIE", clientDir.filePath(u"cookie"_s).toUtf8());
    // Two pipe sources stand in for microphones, so the device list is known without any hardware.
    // The %1 is handed over unfilled, and each source has its own file name under it. The server
    // sits in a unique_ptr because the test ends it halfway, with reset().
    auto server = std::make_unique<test::PrivateSoundServer>(
        QStringList{u"module-pipe-source source_name=first file=%1/first format=s16le rate=16000 "
                    "channels=1"_s,
                    u"module-pipe-source source_name=second file=%1/second format=s16le rate=16000 "
                    "channels=1"_s});
    ASSERT_TRUE(server->running());
    SettingsRig rig;
    PulseAudioInputBackend pulse(server->server());
    AudioCaptureManager capture(pulse, rig.localizer, clientDir.filePath(u"data"_s));
    // The choice is stored before the view models are built, so they have to pick it up from the
    // settings.
    rig.settings.defaults().setString(settings_keys::audioInputDeviceId, u"second"_s);
    SettingsViewModels::Services services = rig.services();
    // The lambda holds `capture` by reference, so capture has to be declared before the view
    // models in order to outlive them.
    services.listMicrophones = [&capture] { return capture.readableInputDevices(); };
    SettingsViewModels model(services);

    QStringList ids;
    for (const AudioInputDevice& device : model.general().audioInputDevices()) {
        ids << device.id;
    }
    EXPECT_EQ(ids, (QStringList{AudioInputDevice::kSystemDefaultId, u"first"_s, u"second"_s}));
    EXPECT_EQ(model.general().audioInputDeviceId(), u"second"_s);

    server.reset();
    // With the server gone the list is asked for again. The selection shown falls back to the
    // system default, but the stored id stays `second`: a server that goes away must not wipe the
    // user's choice.
    model.general().refreshAudioInputDevices();
    EXPECT_EQ(model.general().audioInputDeviceId(), AudioInputDevice::kSystemDefaultId);
    EXPECT_EQ(rig.settings.defaults().stringForKey(settings_keys::audioInputDeviceId), u"second"_s);
}

// Makes the report and keeps what it gave, to compare with what was saved.
QCoro::Task<QString> buildAndKeep(const DiagnosticsReportBuilder& builder, DisplayLanguage language,
                                  QString& kept) {
    // The coroutine takes the builder and `kept` by reference, and both have to live until it
    // finishes, since they may be used after it suspends here. `kept` is filled before co_return,
    // so the copy is already there when the caller receives the report.
    const QString report = co_await builder.build(language);
    kept = report;
    co_return report;
}

TEST(SettingsRealComponentsTest, TheRealReportIsSavedWholeThroughThePrivacyTab) {
    SettingsRig rig;
    const Platform& platform = *rig.platformScope;
    for (int n = 0; n < 5; ++n) {
        SessionRecord record;
        record.id = u"row-%1"_s.arg(n);
        record.createdAt = QDateTime::currentDateTimeUtc().addSecs(-n);
        record.durationMs = 1000;
        record.rawText = u"raw"_s;
        record.status = u"completed"_s;
        rig.database.saveSession(record);
    }
    rig.settings.addVocabularyTerm(u"Kubernetes"_s, std::nullopt);
    // More than the report's log window, some of it beyond ASCII, so a cut write would show.
    const Logger log(u"SettingsRealComponentsTest"_s);
    for (int n = 0; n < 700; ++n) {
        log.notice(u"line %{public}d \u00e9\u00e8 \u65e5\u672c \u2713"_s, n);
    }

    PermissionManager permissions(*platform.audioInput, *platform.accessibility, rig.events);
    const SystemFactsReader facts;
    const DiagnosticsReportBuilder builder({rig.settings, rig.database, nullptr, permissions,
                                            *platform.speechEngine, *platform.languageModel, facts,
                                            platform.logStore.get()},
                                           rig.localizer);
    QString made;
    SettingsViewModels::Services services = rig.services();
    // The lambda is no coroutine itself; it only starts buildAndKeep and returns its task. The
    // references it captures are to objects declared before the controller, so they outlive the
    // window that calls it.
    services.makeDiagnosticsReport = [&builder, &made](DisplayLanguage language) {
        return buildAndKeep(builder, language, made);
    };
    const QTemporaryDir folder;
    const QString saved = folder.filePath(u"report.txt"_s);
    services.chooseSaveFile = [&saved](const QString&, const QString&) { return saved; };
    SettingsWindowController controller({services, *platform.hotkeys, *platform.languageModel, {}});
    controller.show();
    SettingsRig::settle();
    auto* exportButton = controller.window()
                             ->pane(SettingsWindowController::privacyTab)
                             ->findChild<QPushButton*>(u"exportDiagnostics"_s);
    ASSERT_NE(exportButton, nullptr);
    exportButton->click();
    // Neither condition is enough alone: the file can exist while it is still being written, and
    // the exporting flag is also false before an export has begun.
    ASSERT_TRUE(test::spinUntil([&] {
        return QFile::exists(saved) && !controller.viewModels()->privacy().isExportingDiagnostics();
    }));

    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), made.toUtf8());
    const QStringList lines = made.split(u'\n');
    EXPECT_EQ(lines.first(), test::text(u"diagnostics.title"_s));
    EXPECT_TRUE(
        lines.contains(u"- "_s + test::text(u"diagnostics.database.sessionCount"_s) + u": 5"_s))
        << made.toStdString();
    EXPECT_TRUE(lines.contains(
        u"- "_s + test::text(u"diagnostics.settings.globalVocabularyCount"_s) + u": 1"_s))
        << made.toStdString();
    // The note being the last element also shows that the report has no final newline, since split
    // would then give an empty string at the end.
    EXPECT_EQ(lines.last(), test::text(u"diagnostics.logs.truncatedNote"_s));
    // The window keeps the oldest lines of the log.
    EXPECT_TRUE(made.contains(u"line 499 \u00e9\u00e8 \u65e5\u672c \u2713"_s));
    EXPECT_FALSE(made.contains(u"line 500 "_s));
    EXPECT_FALSE(controller.viewModels()->privacy().diagnosticsExportMessageIsError());
}

TEST(SettingsRealComponentsTest, TranslationPairsOfTheRealEngine) {
    ApertiumTranslationEngine engine;
    if (engine.status(u"en"_s, u"es"_s) != TranslationPairStatus::installed) {
        PEMROY_SKIP_UNLESS_CI()
            << "apertium-eng-spa is not installed (scripts/bootstrap installs it)";
    }
    TranslationService translation(engine);
    const TranslationModelAvailability availability(engine);
    const auto pair = [](TranslationLanguage a, TranslationLanguage b) {
        return TranslationLanguagePair{TranslationPairLanguage::explicitLanguage(a), b};
    };
    using enum TranslationLanguage;
    struct Case {
        const char* name;
        // The pair stored before; the user then picks one language of the pair.
        TranslationLanguagePair before;
        // Each row sets exactly one of the two. The loop takes pickedB whenever pickedA is empty,
        // so a row with neither would dereference an empty optional.
        std::optional<TranslationLanguage> pickedA;
        std::optional<TranslationLanguage> pickedB;
        // What the settings hold afterwards: the choice, or the pair stored before it.
        TranslationLanguagePair after;
        std::optional<QString> error;
    };
    // The first row starts at Japanese to Spanish and picks English for side A, which gives
    // English to Spanish, an installed pair that is kept. The last row starts at English to
    // Spanish and picks Korean for side B; that pair is refused, so the settings still hold
    // English to Spanish and the error is set.
    const Case cases[] = {
        {"en->es", pair(japanese, spanish), english, std::nullopt, pair(english, spanish),
         std::nullopt},
        {"es->en", pair(japanese, english), spanish, std::nullopt, pair(spanish, english),
         std::nullopt},
        {"en->ko is not Debian's", pair(english, spanish), std::nullopt, korean,
         pair(english, spanish), test::text(u"settings.general.translation.error.unsupported"_s)},
    };
    for (const Case& c : cases) {
        SettingsRig rig;
        rig.settings.setTranslationLanguagePair(c.before);
        const SettingsViewModels::Services base = rig.services();
        SettingsViewModels model(
            {rig.settings, rig.localizer, rig.events, rig.hotkeys, base.systemLanguages,
             base.loginItem, base.relauncher, base.listMicrophones, base.speechModels, translation,
             availability, rig.database, base.pasteboard, base.makeDiagnosticsReport,
             base.chooseSaveFile, base.permissions});
        SettingsRig::settle();
        if (c.pickedA) {
            model.translation().selectTranslationLanguageA(
                TranslationPairLanguage::explicitLanguage(*c.pickedA));
        } else {
            model.translation().selectTranslationLanguageB(*c.pickedB);
        }
        ASSERT_TRUE(test::spinUntil([&model] {
            return !model.translation().translationDownloading();
        })) << c.name;
        SettingsRig::settle();
        EXPECT_EQ(model.translation().translationLanguagePair(), c.after) << c.name;
        EXPECT_EQ(rig.settings.translationLanguagePair(), c.after) << c.name;
        // Installed holds for the refused row too, because the status belongs to the pair that is
        // in force again.
        EXPECT_EQ(model.translation().translationPairStatus(), TranslationPairStatus::installed)
            << c.name;
        EXPECT_EQ(model.translation().translationError(), c.error) << c.name;
    }
    // A stored direction is ready for the translation menu: the engine prepares it.
    QCoro::Task<void> prepared = translation.prepareTranslation(spanish, english);
    ASSERT_TRUE(test::spinUntilReady(prepared));
    // A ready task may have ended in an exception, so the result is taken out as well.
    EXPECT_NO_THROW(test::resultOf(prepared));
}

} // namespace
} // namespace pemroy
