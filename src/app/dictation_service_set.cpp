#include "app/dictation_service_set.h"

#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"
#include "ui/mention/mention_panel_controller.h"

namespace pemroy {
namespace {

FloatingRecorderViewModel::Formatters panelFormatters(const Localizer& localizer) {
    return FloatingRecorderViewModel::Formatters{
        [&localizer](LanguageModelStatus status) { return shortReason(status, localizer); },
        [&localizer](FormattingSkipReason reason) { return shortReason(reason, localizer); },
    };
}

} // namespace

DictationServiceSet::DictationServiceSet(Platform& platform, ApplicationEvents& events,
                                         Database& history,
                                         const DictationOrchestrator::Environment& environment)
    : platform_(platform), history_(history),
      localizer_(*platform.resources, *platform.defaults, *platform.languages),
      settings_(*platform.defaults, events),
      hotkeys_(*platform.hotkeys, *platform.defaults, events, localizer_, environment.hotkeyClock),
      audioCapture_(*platform.audioInput, localizer_, platform.dataDirectory),
      permissions_(*platform.audioInput, *platform.accessibility, events),
      speechModels_(*platform.speechEngine),
      speechProvider_(*platform.speechEngine, *platform.languages, localizer_),
      textProcessor_(*platform.languageModel, *platform.languages, *platform.naturalLanguage),
      inserter_(*platform.pasteboard, *platform.primarySelection, *platform.workspace,
                *platform.accessibility, *platform.keyEvents, *platform.clipboardKeyChords,
                localizer_, environment.insertionWait),
      appDetector_(*platform.workspace), focusedTextReader_(*platform.accessibility),
      panel_(settings_, localizer_, panelFormatters(localizer_), *platform.compositing),
      git_(environment.gitProgramCandidates.value_or(GitBinaryLocator::defaultCandidates())),
      mentionPanel_(std::make_unique<MentionPanelController>(localizer_, *platform.workspace,
                                                             *platform.hotkeys)),
      mentionCoordinator_(git_, *mentionPanel_, settings_) {}

DictationServiceSet::~DictationServiceSet() = default;

DictationOrchestrator::Services DictationServiceSet::services() {
    return DictationOrchestrator::Services{
        .stateMachine = stateMachine_,
        .hotkeys = hotkeys_,
        .audioCapture = audioCapture_,
        .permissions = permissions_,
        .speechProvider = speechProvider_,
        .speechModels = speechModels_,
        .textProcessor = textProcessor_,
        .inserter = inserter_,
        .accessibility = *platform_.accessibility,
        .appDetector = appDetector_,
        .focusedTextReader = focusedTextReader_,
        .settings = settings_,
        .systemLanguages = *platform_.languages,
        .naturalLanguage = *platform_.naturalLanguage,
        .resources = *platform_.resources,
        .localizer = localizer_,
        .panel = panel_,
        .history = history_,
        .mentionCoordinator = mentionCoordinator_,
    };
}

} // namespace pemroy
