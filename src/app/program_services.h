#pragma once

#include "app/program_environment.h"
#include "core/audio/audio_capture_manager.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/localizer.h"
#include "core/permissions/permission_manager.h"
#include "core/state/application_events.h"
#include "core/state/dictation_state_machine.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_manager.h"
#include "platform/interface/platform.h"
#include "ui/recorder_panel/floating_panel_controller.h"

namespace pemroy {

// The objects the whole program shares, built first over one platform's backends: the
// program's over the Linux ones, tests' and benchmarks' over the simulated ones. The one who
// builds the set owns it and hands each user the members it needs in that user's constructor;
// nobody else reaches into it. Build it before everything that uses it and destroy it after.
// Main thread only.
class ProgramServices {
public:
    // `events` carries the announcements of changed settings, hotkeys and permissions; it must
    // outlive the set.
    ProgramServices(Platform& platform, ApplicationEvents& events,
                    const ProgramEnvironment& environment);
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;

    Localizer localizer;
    SettingsStore settings;
    DictationStateMachine stateMachine;
    HotkeyManager hotkeys;
    AudioCaptureManager audioCapture;
    PermissionManager permissions;
    SpeechModelManager speechModels;
    // The recorder panel: the dictation's, and where the translation shows its progress.
    FloatingPanelController panel;
};

} // namespace pemroy
