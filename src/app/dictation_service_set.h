#pragma once

#include "app/dictation_orchestrator.h"
#include "app/program_environment.h"
#include "app/program_services.h"
#include "core/mention/git_repository_service.h"
#include "core/mention/mention_coordinator.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "platform/interface/platform.h"

#include <memory>

namespace pemroy {

class MentionPanelController;

// The services only a DictationOrchestrator uses, built over a platform's backends and owned
// here for as long as the orchestrator runs, beside the program's shared ones: the program
// builds them over the Linux backends, tests and benchmarks over the simulated ones. Build it
// before the orchestrator and destroy it after. Main thread only.
class DictationServiceSet {
public:
    // `program` and `history` (the program's one history) are owned by the caller and outlive
    // the set; `environment` gives the insertion its pauses and the mentions their git.
    DictationServiceSet(Platform& platform, ProgramServices& program, Database& history,
                        const ProgramEnvironment& environment);
    ~DictationServiceSet();
    DictationServiceSet(const DictationServiceSet&) = delete;
    DictationServiceSet& operator=(const DictationServiceSet&) = delete;

    DictationOrchestrator::Services services();

private:
    Platform& platform_;
    ProgramServices& program_;
    Database& history_;
    SpeechProvider speechProvider_;
    LanguageModelTextProcessor textProcessor_;
    ClipboardPasteInserter inserter_;
    FrontmostAppDetector appDetector_;
    FocusedTextContextReader focusedTextReader_;
    GitRepositoryService git_;
    std::unique_ptr<MentionPanelController> mentionPanel_;
    MentionCoordinator mentionCoordinator_;
};

} // namespace pemroy
