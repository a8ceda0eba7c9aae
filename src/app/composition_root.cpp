#include "app/composition_root.h"

namespace pemroy {

CompositionRoot::CompositionRoot(Platform& platform, DictationOrchestrator::Environment environment,
                                 TranslationFeature::Options translationOptions)
    : history_(Database::filePathIn(platform.dataDirectory),
               Database::Location::privateDataDirectory),
      dictationServices_(platform, events_, history_, environment),
      translation_(platform, dictationServices_.settings(), dictationServices_.localizer(),
                   dictationServices_.services().panel, environment.insertionWait,
                   translationOptions),
      menuBar_(dictationServices_.settings(), dictationServices_.localizer(), events_,
               translation_.menuBarHooks()),
      updates_(*platform.updater, dictationServices_.localizer()),
      orchestrator_(dictationServices_.services(), environment),
      delegate_(AppDelegate::Parts{menuBar_, updates_, orchestrator_, events_,
                                   dictationServices_.localizer(), translation_, history_},
                std::move(environment)) {}

} // namespace pemroy
