#pragma once

#include "platform/interface/accessibility_backend.h"
#include "platform/interface/audio_input_backend.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/desktop_compositing.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/interface/key_event_poster.h"
#include "platform/interface/language_model.h"
#include "platform/interface/login_item_service.h"
#include "platform/interface/natural_language.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/relauncher.h"
#include "platform/interface/speech_engine.h"
#include "platform/interface/system_languages.h"
#include "platform/interface/translation_engine.h"
#include "platform/interface/updater.h"
#include "platform/interface/workspace.h"
#include "platform/support/log_store.h"
#include "platform/support/resource_bundle.h"
#include "platform/support/user_defaults.h"

#include <QString>

#include <memory>

namespace pemroy {

// Every operating-system service the system uses, chosen in one place: the program builds the
// Linux backends at start-up, tests and benchmarks the simulated ones. The composition root
// hands each object the services it uses; nothing looks them up.
struct Platform {
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<LogStore> logStore;
    std::unique_ptr<ResourceBundle> resources;
    std::unique_ptr<SystemLanguages> languages;
    std::unique_ptr<AudioInputBackend> audioInput;
    std::unique_ptr<AccessibilityBackend> accessibility;
    std::unique_ptr<LoginItemService> loginItem;
    std::unique_ptr<Relauncher> relauncher;
    std::unique_ptr<SpeechEngine> speechEngine;
    std::unique_ptr<HotkeyBackend> hotkeys;
    std::unique_ptr<LanguageModel> languageModel;
    std::unique_ptr<NaturalLanguage> naturalLanguage;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Pasteboard> pasteboard;
    // The text last selected, which some programs paste instead of the clipboard.
    std::unique_ptr<Pasteboard> primarySelection;
    std::unique_ptr<KeyEventPoster> keyEvents;
    std::unique_ptr<TranslationEngine> translation;
    std::unique_ptr<ClipboardKeyChords> clipboardKeyChords;
    std::unique_ptr<DesktopCompositing> compositing;
    // The folder of the program's own files (the history database among them).
    QString dataDirectory;
};

} // namespace pemroy
