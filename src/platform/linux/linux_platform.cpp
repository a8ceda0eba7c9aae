#include "platform/linux/linux_platform.h"

#include "platform/language/mecab_natural_language.h"
#include "platform/linux/apertium_translation_engine.h"
#include "platform/linux/appcast_updater.h"
#include "platform/linux/linux_accessibility_backend.h"
#include "platform/linux/linux_clipboard_key_chords.h"
#include "platform/linux/linux_language_model.h"
#include "platform/linux/linux_relauncher.h"
#include "platform/linux/locale_system_languages.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/pulse_audio_input_backend.h"
#include "platform/linux/qt_pasteboard.h"
#include "platform/linux/x11_desktop_compositing.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "platform/linux/x11_workspace.h"
#include "platform/linux/xdg_autostart_login_item_service.h"
#include "platform/linux/xtest_key_event_poster.h"
#include "platform/support/app_identity.h"
#include "platform/support/build_configuration.h"
#include "platform/support/private_files.h"
#include "platform/support/toolkit_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

namespace pemroy {
namespace {

// The program's own folders are the user's alone, also when an earlier build left them open
// to others: they hold the settings, the history, the log and the recordings.
QString configFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Pemroy");
    PrivateFiles::ensurePrivateFolder(folder);
    ToolkitSettings::keepIn(folder);
    return folder + QStringLiteral("/Pemroy.ini");
}

QString dataDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Pemroy");
}

QString logFilePath() {
    return dataDirectory() + QStringLiteral("/Logs/pemroy.log");
}

// What the program learns as it runs and may lose: the speech recogniser's cepstral mean.
QString cacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Pemroy");
}

QString autostartDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

// While a hotkey is held its key grab hides the focused field from the accessibility bus, and
// the press is when the field is wanted: the accessibility backend follows the focus from the
// start and is told when a grab begins and ends.
void followFocusThroughGrabs(LinuxAccessibilityBackend& accessibility, X11HotkeyBackend& hotkeys) {
    QObject::connect(&hotkeys, &X11HotkeyBackend::keyboardGrabStarted, &accessibility,
                     &LinuxAccessibilityBackend::keyboardGrabStarted);
    QObject::connect(&hotkeys, &X11HotkeyBackend::keyboardGrabEnded, &accessibility,
                     &LinuxAccessibilityBackend::keyboardGrabEnded);
    // Once the event loop runs, which is what delivers the focus events.
    QTimer::singleShot(0, &accessibility, &LinuxAccessibilityBackend::followFocus);
}

// How long the speech engine keeps a dictation's second decoder after the last recognition:
// its own default unless PEMROY_SPARE_DECODER_RELEASE_MS says otherwise, which lets a benchmark
// see the program after that idle time without waiting for minutes.
std::chrono::milliseconds spareDecoderRelease() {
    bool valid = false;
    const int fromEnvironment =
        qEnvironmentVariableIntValue("PEMROY_SPARE_DECODER_RELEASE_MS", &valid);
    return valid && fromEnvironment >= 0 ? std::chrono::milliseconds(fromEnvironment)
                                         : PocketSphinxDecoderPool::kSpareRelease_ms;
}

} // namespace

std::unique_ptr<Platform> makeLinuxPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->defaults = std::make_unique<UserDefaults>(configFilePath());
    PrivateFiles::ensurePrivateFolder(dataDirectory());
    platform->logStore = std::make_unique<LogStore>(logFilePath());
    platform->resources = std::make_unique<ResourceBundle>(ResourceBundle::compiledRootPath());
    platform->languages = std::make_unique<LocaleSystemLanguages>();
    platform->audioInput = std::make_unique<PulseAudioInputBackend>();
    auto accessibility = std::make_unique<LinuxAccessibilityBackend>();
    auto hotkeys = std::make_unique<X11HotkeyBackend>();
    X11HotkeyBackend& x11Hotkeys = *hotkeys;
    followFocusThroughGrabs(*accessibility, *hotkeys);
    platform->accessibility = std::move(accessibility);
    platform->loginItem = std::make_unique<XdgAutostartLoginItemService>(
        autostartDirectory(), QCoreApplication::applicationFilePath());
    platform->relauncher = std::make_unique<LinuxRelauncher>();
    platform->speechEngine = std::make_unique<PocketSphinxSpeechEngine>(
        QString(), spareDecoderRelease(), cacheDirectory() + QStringLiteral("/cepstral-mean"));
    platform->hotkeys = std::move(hotkeys);
    platform->languageModel = std::make_unique<LinuxLanguageModel>();
    platform->naturalLanguage = std::make_unique<MecabNaturalLanguage>();
    platform->updater = std::make_unique<AppcastUpdater>(BuildConfiguration::updateFeedUrl(),
                                                         BuildConfiguration::applicationVersion());
    platform->workspace = std::make_unique<X11Workspace>();
    platform->pasteboard = std::make_unique<QtPasteboard>(QClipboard::Clipboard);
    platform->primarySelection = std::make_unique<QtPasteboard>(QClipboard::Selection);
    // The poster is destroyed before the hotkeys: platform.h lists it later.
    platform->keyEvents =
        std::make_unique<XTestKeyEventPoster>(QByteArray(), x11Hotkeys.grabPassage());
    platform->translation = std::make_unique<ApertiumTranslationEngine>();
    platform->clipboardKeyChords = std::make_unique<LinuxClipboardKeyChords>();
    platform->compositing = std::make_unique<X11DesktopCompositing>();
    platform->dataDirectory = dataDirectory();
    return platform;
}

} // namespace pemroy
