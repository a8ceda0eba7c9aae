/*
 * Builds the view models of the settings from one set of services and runs the asynchronous checks
 * that span several of them. One run starts at construction, another at each change of the speech
 * language. Both await the speech model check before they turn to the translation pair, so the
 * steps of a run do not overlap.
 */
#include "core/settings/settings_view_models.h"

#include "platform/support/async/main_thread.h"

#include <QPointer>

namespace pemroy {

// privacy_ keeps a reference to languages_, so languages_ must be constructed before it and
// destroyed after it.
SettingsViewModels::SettingsViewModels(const Services& services, QObject* parent)
    : QObject(parent), languages_({services.settings, services.localizer, services.systemLanguages,
                                   services.relauncher, services.speechModels}),
      general_({services.settings, services.localizer, services.events, services.hotkeys,
                services.loginItem, services.listMicrophones},
               languages_),
      privacy_({services.settings, services.database, services.pasteboard,
                services.makeDiagnosticsReport, services.chooseSaveFile},
               languages_),
      engine_({services.speechModels, services.localizer}, languages_),
      translation_({services.settings, services.systemLanguages, services.translationService,
                    services.translationAvailability},
                   languages_),
      accessibility_({services.permissions}) {
    connect(&languages_, &LanguageSettingsViewModel::speechLanguageChanged, this,
            &SettingsViewModels::startSpeechLanguageFollowUp);
    // Started last, when the view models that the task uses are all constructed.
    startInitialRefresh();
}

SettingsViewModels::~SettingsViewModels() = default;

void SettingsViewModels::startInitialRefresh() {
    startMainTask(this, [self = QPointer<SettingsViewModels>(this)]() -> QCoro::Task<void> {
        co_await self->engine_.checkSpeechModel();
        // The object may be deleted during the check; the pointer is then null and translation_
        // must not be touched.
        if (!self) {
            co_return;
        }
        self->translation_.refreshAvailableTranslationLanguages();
        co_await self->translation_.refreshTranslationPairStatus();
    });
}

// A model of the new language may be missing, and a pair that follows the speech language
// may now need another translation model.
void SettingsViewModels::startSpeechLanguageFollowUp() {
    startMainTask(this, [self = QPointer<SettingsViewModels>(this)]() -> QCoro::Task<void> {
        co_await self->engine_.checkSpeechModel();
        // The pair is validated only if the object outlived the model check.
        if (self) {
            co_await self->translation_.validateTranslationPairForCurrentSttLocale();
        }
    });
}

} // namespace pemroy
