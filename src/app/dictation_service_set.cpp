/*
 * Wires the services needed for dictation to the platform's backends and the program's shared
 * objects, then hands them out together as the orchestrator's Services. The members hold on to one
 * another and to what the caller passed in, so their order of construction counts.
 */
#include "app/dictation_service_set.h"

#include "ui/mention/mention_panel_controller.h"

namespace pemroy {

// Members are initialised in the order the header declares them, not the order written here. git_
// and mentionPanel_ must stay declared before mentionCoordinator_, which is given both; they are
// then also destroyed after it.
DictationServiceSet::DictationServiceSet(Platform& platform, ProgramServices& program,
                                         Database& history, const ProgramEnvironment& environment)
    : platform_(platform), program_(program), history_(history),
      speechProvider_(*platform.speechEngine, *platform.languages, program.localizer),
      textProcessor_(*platform.languageModel, *platform.languages, *platform.naturalLanguage),
      inserter_(*platform.pasteboard, *platform.primarySelection, *platform.workspace,
                *platform.accessibility, *platform.keyEvents, *platform.clipboardKeyChords,
                program.localizer, environment.insertionWait),
      appDetector_(*platform.workspace, *platform.accessibility),
      focusedTextReader_(*platform.accessibility),
      git_(environment.gitProgramCandidates.value_or(GitBinaryLocator::defaultCandidates())),
      mentionPanel_(std::make_unique<MentionPanelController>(program.localizer, *platform.workspace,
                                                             *platform.hotkeys)),
      mentionCoordinator_(git_, *mentionPanel_, program.settings) {}

// Defined here because the header only forward-declares MentionPanelController, and the unique_ptr
// needs the complete type to delete it.
DictationServiceSet::~DictationServiceSet() = default;

DictationOrchestrator::Services DictationServiceSet::services() {
    return DictationOrchestrator::Services{
        .stateMachine = program_.stateMachine,
        .hotkeys = program_.hotkeys,
        .audioCapture = program_.audioCapture,
        .speechProvider = speechProvider_,
        .speechModels = program_.speechModels,
        .textProcessor = textProcessor_,
        .inserter = inserter_,
        .accessibility = *platform_.accessibility,
        .appDetector = appDetector_,
        .focusedTextReader = focusedTextReader_,
        .settings = program_.settings,
        .systemLanguages = *platform_.languages,
        .naturalLanguage = *platform_.naturalLanguage,
        .resources = *platform_.resources,
        .localizer = program_.localizer,
        .panel = program_.panel,
        .history = history_,
        .mentionCoordinator = mentionCoordinator_,
    };
}

} // namespace pemroy
