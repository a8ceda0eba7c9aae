/*
 * Gives tests typed access to the simulated services of the platform installed when the call is
 * made. The accessors ask platform() for it, pick one service and cast it from its interface to
 * the simulated class, so that a test can reach what the interface leaves out. A platform must be
 * installed first, as platform() aborts without one.
 */
#pragma once

#include "platform/sim/sim_accessibility_backend.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_clipboard_key_chords.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_key_event_poster.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_login_item_service.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_platform.h"
#include "platform/sim/sim_relauncher.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/sim/sim_system_languages.h"
#include "platform/sim/sim_translation_engine.h"
#include "platform/sim/sim_updater.h"
#include "platform/sim/sim_workspace.h"
#include "support/test_platform.h"

namespace pemroy {

// The simulated backends of the current platform, for tests to drive.
inline SimSystemLanguages& simLanguages() {
    // A cast to a reference has no null result: if another kind of backend is installed, it throws
    // std::bad_cast here.
    return dynamic_cast<SimSystemLanguages&>(*platform().languages);
}
inline SimAudioInputBackend& simAudioInput() {
    return dynamic_cast<SimAudioInputBackend&>(*platform().audioInput);
}
inline SimAccessibilityBackend& simAccessibility() {
    return dynamic_cast<SimAccessibilityBackend&>(*platform().accessibility);
}
inline SimLoginItemService& simLoginItem() {
    return dynamic_cast<SimLoginItemService&>(*platform().loginItem);
}
inline SimRelauncher& simRelauncher() {
    return dynamic_cast<SimRelauncher&>(*platform().relauncher);
}
inline SimSpeechEngine& simSpeechEngine() {
    return dynamic_cast<SimSpeechEngine&>(*platform().speechEngine);
}
inline SimHotkeyBackend& simHotkeys() {
    return dynamic_cast<SimHotkeyBackend&>(*platform().hotkeys);
}
inline SimLanguageModel& simLanguageModel() {
    return dynamic_cast<SimLanguageModel&>(*platform().languageModel);
}
inline SimUpdater& simUpdater() {
    return dynamic_cast<SimUpdater&>(*platform().updater);
}
// The desktop behind the simulated accessibility, workspace and key events.
inline SimDesktop& simDesktop() {
    // Goes through the accessibility backend, so that one must be simulated even for a test that
    // looks only at the workspace or key events.
    return simAccessibility().desktop();
}
inline SimWorkspace& simWorkspace() {
    return dynamic_cast<SimWorkspace&>(*platform().workspace);
}
inline SimPasteboard& simPasteboard() {
    return dynamic_cast<SimPasteboard&>(*platform().pasteboard);
}
inline SimTranslationEngine& simTranslation() {
    return dynamic_cast<SimTranslationEngine&>(*platform().translation);
}
// Same class as simPasteboard() but another member of the platform, so the cast would not notice
// the two being swapped.
inline SimPasteboard& simPrimarySelection() {
    return dynamic_cast<SimPasteboard&>(*platform().primarySelection);
}
inline SimClipboardKeyChords& simClipboardKeyChords() {
    return dynamic_cast<SimClipboardKeyChords&>(*platform().clipboardKeyChords);
}
// Looked up anew at each call: inside a ScopedPlatform it gives that platform's poster, afterwards
// the previous one's, so don't keep the reference across the change.
inline SimKeyEventPoster& simKeyEvents() {
    return dynamic_cast<SimKeyEventPoster&>(*platform().keyEvents);
}

} // namespace pemroy
