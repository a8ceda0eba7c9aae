#pragma once

#include "app/desktop_settings.h"
#include "app/modal_alert.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/stt/final_transcription_coordinator.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace pemroy {

// What the program waits on and asks the user through. An empty member takes the real one;
// tests and benchmarks put their own clock, pauses and alerts here. The composition root hands
// each object the members it uses.
struct ProgramEnvironment {
    // Measures how long the hotkey was held.
    HotkeyManager::Clock hotkeyClock;
    // The insertion's fixed pauses (activation, focus, key presses, clipboard restore).
    ClipboardPasteInserter::Wait insertionWait;
    // The time limit of the final recognition.
    FinalTranscriptionCoordinator::Sleep finalTranscriptionTimer;
    // Every modal alert.
    ModalAlert::Presenter presentAlert;
    // Opens where the user grants what insertion needs.
    std::function<void(DesktopSettings::Pane)> openPrivacyPane;
    // Where the git program is looked for, in order.
    std::optional<QStringList> gitProgramCandidates;
};

} // namespace pemroy
