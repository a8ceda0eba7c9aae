#include "app/composition_root.h"

#include "app/desktop_settings.h"

#include <QStandardPaths>

namespace pemroy {
namespace {

// The first-run window opens the desktop's accessibility settings as the dictation's alerts do;
// the desktop has no setting for an on-device language model.
OnboardingViewModel::DesktopActions
onboardingDesktopActions(const Localizer& localizer,
                         const DictationOrchestrator::Environment& environment) {
    return {[&localizer, open = environment.openPrivacyPane, present = environment.presentAlert] {
                if (open) {
                    open(DesktopSettings::Pane::accessibility);
                } else {
                    DesktopSettings::open(localizer, DesktopSettings::Pane::accessibility, present);
                }
            },
            {}};
}

DiagnosticsCollector::Services diagnosticsServices(Platform& platform, Database& history,
                                                   DictationServiceSet& dictation,
                                                   DictationOrchestrator& orchestrator,
                                                   const SystemFactsReader& systemFacts) {
    return {
        dictation.settings(),
        history,
        &orchestrator.hotkeyManager(),
        orchestrator.permissionManager(),
        *platform.speechEngine,
        *platform.languageModel,
        systemFacts,
        platform.logStore.get(),
    };
}

SettingsWindowController::Services
settingsWindowServices(Platform& platform, ApplicationEvents& events, Database& history,
                       DictationServiceSet& dictation, DictationOrchestrator& orchestrator,
                       TranslationFeature& translation, const AppRelauncher& relauncher,
                       const DiagnosticsReportBuilder& diagnostics) {
    return {
        SettingsViewModels::Services{
            dictation.settings(),
            dictation.localizer(),
            events,
            *platform.languages,
            *platform.loginItem,
            relauncher,
            [&audio = orchestrator.audioCapture()] { return audio.readableInputDevices(); },
            dictation.services().speechModels,
            translation.service(),
            translation.availability(),
            history,
            *platform.pasteboard,
            [&diagnostics](DisplayLanguage language) { return diagnostics.build(language); },
            {},
        },
        *platform.hotkeys,
        *platform.languageModel,
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
    };
}

} // namespace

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
      orchestrator_(dictationServices_.services(), environment), relauncher_(*platform.relauncher),
      onboarding_(
          OnboardingViewModel::Services{
              orchestrator_.permissionManager(), dictationServices_.services().speechModels,
              *platform.languageModel, dictationServices_.settings(),
              dictationServices_.localizer(), *platform.languages, relauncher_},
          onboardingDesktopActions(dictationServices_.localizer(), environment)),
      diagnostics_(
          diagnosticsServices(platform, history_, dictationServices_, orchestrator_, systemFacts_),
          dictationServices_.localizer()),
      settingsWindow_(settingsWindowServices(platform, events_, history_, dictationServices_,
                                             orchestrator_, translation_, relauncher_,
                                             diagnostics_)),
      delegate_(AppDelegate::Parts{menuBar_, updates_, orchestrator_, events_,
                                   dictationServices_.localizer(), translation_, history_,
                                   onboarding_, settingsWindow_},
                std::move(environment)) {}

} // namespace pemroy
