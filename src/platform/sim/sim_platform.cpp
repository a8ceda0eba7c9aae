/*
 * Assembles a Platform from simulated devices and services around a few ordinary parts, such as
 * the settings, the log and the resources. The backends that must agree on applications and focus
 * are given one shared desktop, and the key event poster is given the two pasteboards made just
 * before it. The caller owns the finished platform and, through it, the backends.
 */
#include "platform/sim/sim_platform.h"

#include "platform/language/mecab_natural_language.h"
#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_clipboard_key_chords.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_desktop_compositing.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_key_event_poster.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_login_item_service.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_relauncher.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/sim/sim_translation_engine.h"
#include "platform/sim/sim_updater.h"
#include "platform/sim/sim_workspace.h"

#include <QDir>
#include <QUuid>

namespace pemroy {

std::unique_ptr<Platform> makeSimPlatform(const QString& settingsPath,
                                          const QString& dataDirectory) {
    auto platform = std::make_unique<Platform>();
    platform->defaults = std::make_unique<UserDefaults>(settingsPath);
    platform->logStore = std::make_unique<LogStore>(QString(), 0, false);
    platform->resources = std::make_unique<ResourceBundle>(ResourceBundle::compiledRootPath());
    platform->languages = std::make_unique<SimSystemLanguages>();
    platform->audioInput = std::make_unique<SimAudioInputBackend>();
    // One desktop for accessibility, workspace, both pasteboards and key events: a change of the
    // frontmost application made through one is what the others see. The pasteboards take it as
    // const and can only read it.
    const auto desktop = std::make_shared<SimDesktop>();
    platform->accessibility = std::make_unique<SimAccessibilityBackend>(desktop);
    platform->loginItem = std::make_unique<SimLoginItemService>();
    platform->relauncher = std::make_unique<SimRelauncher>();
    platform->speechEngine = std::make_unique<SimSpeechEngine>();
    platform->hotkeys = std::make_unique<SimHotkeyBackend>();
    platform->languageModel = std::make_unique<SimLanguageModel>();
    platform->naturalLanguage = std::make_unique<MecabNaturalLanguage>();
    platform->updater = std::make_unique<SimUpdater>();
    platform->workspace = std::make_unique<SimWorkspace>(desktop);
    platform->pasteboard = std::make_unique<SimPasteboard>(desktop);
    platform->primarySelection = std::make_unique<SimPasteboard>(desktop);
    // Both pasteboards must already exist, since they are dereferenced here. The casts get the
    // simulated type back from the interface pointer; being casts to references, they throw
    // std::bad_cast if another kind of pasteboard was put there, instead of passing on a null.
    platform->keyEvents = std::make_unique<SimKeyEventPoster>(
        desktop, dynamic_cast<SimPasteboard&>(*platform->pasteboard),
        dynamic_cast<SimPasteboard&>(*platform->primarySelection));
    platform->clipboardKeyChords = std::make_unique<SimClipboardKeyChords>();
    platform->compositing = std::make_unique<SimDesktopCompositing>();
    platform->translation = std::make_unique<SimTranslationEngine>();
    // A fresh UUID gives each call without a directory its own path, so two platforms in one test
    // run do not share data. Only the path is put together here; no folder is created.
    platform->dataDirectory =
        dataDirectory.isEmpty() ? QDir(QDir::tempPath())
                                      .filePath(QStringLiteral("pemroy-sim-") +
                                                QUuid::createUuid().toString(QUuid::WithoutBraces))
                                : dataDirectory;
    return platform;
}

} // namespace pemroy
