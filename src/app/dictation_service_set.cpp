#include "app/dictation_service_set.h"

#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"

namespace pemroy {
namespace {

FloatingRecorderViewModel::Formatters panelFormatters() {
    return FloatingRecorderViewModel::Formatters{
        [](LanguageModelStatus status) { return shortReason(status); },
        [](FormattingSkipReason reason) { return shortReason(reason); },
    };
}

} // namespace

DictationServiceSet::DictationServiceSet(Platform& platform,
                                         const DictationOrchestrator::Environment& environment)
    : platform_(platform), localizer_(*platform.resources, *platform.defaults, *platform.languages),
      settings_(*platform.defaults), hotkeys_(environment.hotkeyClock),
      speechProvider_(speechModels_), inserter_(*platform.pasteboard, environment.insertionWait),
      panel_(settings_, localizer_, panelFormatters()) {}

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
        .appDetector = appDetector_,
        .focusedTextReader = focusedTextReader_,
        .settings = settings_,
        .systemLanguages = *platform_.languages,
        .resources = *platform_.resources,
        .localizer = localizer_,
        .panel = panel_,
    };
}

} // namespace pemroy
