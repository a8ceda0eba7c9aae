#pragma once

#include "app/dictation_orchestrator.h"
#include "core/mention/git_repository_service.h"
#include "core/mention/mention_coordinator.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "platform/interface/platform.h"

#include <memory>

namespace pemroy {

class MentionPanelController;

// The services of one DictationOrchestrator, built over a platform's backends and owned here
// for as long as the orchestrator runs: the program builds them over the Linux backends,
// tests and benchmarks over the simulated ones. Build it before the orchestrator and destroy
// it after. Main thread only.
class DictationServiceSet {
public:
    // `environment` gives the hotkeys their clock and the insertion its pauses; `history` is
    // the program's one history, owned by the caller.
    DictationServiceSet(Platform& platform, ApplicationEvents& events, Database& history,
                        const DictationOrchestrator::Environment& environment);
    ~DictationServiceSet();
    DictationServiceSet(const DictationServiceSet&) = delete;
    DictationServiceSet& operator=(const DictationServiceSet&) = delete;

    DictationOrchestrator::Services services();
    const Localizer& localizer() const { return localizer_; }
    SettingsStore& settings() { return settings_; }

private:
    Platform& platform_;
    Database& history_;
    Localizer localizer_;
    SettingsStore settings_;
    DictationStateMachine stateMachine_;
    HotkeyManager hotkeys_;
    AudioCaptureManager audioCapture_;
    PermissionManager permissions_;
    SpeechModelManager speechModels_;
    SpeechProvider speechProvider_;
    LanguageModelTextProcessor textProcessor_;
    ClipboardPasteInserter inserter_;
    FrontmostAppDetector appDetector_;
    FocusedTextContextReader focusedTextReader_;
    FloatingPanelController panel_;
    GitRepositoryService git_;
    std::unique_ptr<MentionPanelController> mentionPanel_;
    MentionCoordinator mentionCoordinator_;
};

} // namespace pemroy
