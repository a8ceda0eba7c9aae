#include "app/composition_root.h"

namespace pemroy {

CompositionRoot::CompositionRoot(Platform& platform, DictationOrchestrator::Environment environment)
    : history_(Database::filePathIn(platform.dataDirectory),
               Database::Location::privateDataDirectory),
      dictationServices_(platform, events_, history_, environment),
      menuBar_(dictationServices_.settings(), dictationServices_.localizer(), events_),
      updates_(*platform.updater, dictationServices_.localizer()),
      orchestrator_(dictationServices_.services(), environment),
      delegate_(AppDelegate::Parts{menuBar_, updates_, orchestrator_, events_,
                                   dictationServices_.localizer(), history_},
                std::move(environment)) {}

} // namespace pemroy
