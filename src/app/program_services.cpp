/*
 * Constructs the program's shared objects over one platform's backends and hands earlier members
 * to later ones. Members are initialised in the order the class declares them, whatever order the
 * list here has, so localizer and settings must stay declared above the members that take them.
 */
#include "app/program_services.h"

#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"

namespace pemroy {
namespace {

// Both lambdas hold the localizer by reference, so it must outlive the panel they are given to.
FloatingRecorderViewModel::Formatters panelFormatters(const Localizer& localizer) {
    return FloatingRecorderViewModel::Formatters{
        [&localizer](LanguageModelStatus status) { return shortReason(status, localizer); },
        [&localizer](FormattingSkipReason reason) { return shortReason(reason, localizer); },
    };
}

} // namespace

ProgramServices::ProgramServices(Platform& platform, ApplicationEvents& events,
                                 const ProgramEnvironment& environment)
    : localizer(*platform.resources, *platform.defaults, *platform.languages),
      settings(*platform.defaults, events),
      hotkeys(*platform.hotkeys, *platform.defaults, events, localizer, environment.hotkeyClock),
      audioCapture(*platform.audioInput, localizer, platform.dataDirectory),
      permissions(*platform.audioInput, *platform.accessibility, events),
      speechModels(*platform.speechEngine),
      panel(settings, localizer, panelFormatters(localizer), *platform.compositing) {}

} // namespace pemroy
