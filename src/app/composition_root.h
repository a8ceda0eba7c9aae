#pragma once

#include "app/app_delegate.h"
#include "app/auto_update_controller.h"
#include "app/dictation_orchestrator.h"
#include "app/dictation_service_set.h"
#include "app/menu_bar_controller.h"
#include "app/program_environment.h"
#include "app/program_services.h"
#include "app/translation_feature.h"
#include "core/diagnostics/diagnostics_report_builder.h"
#include "core/diagnostics/system_facts_reader.h"
#include "core/state/application_events.h"
#include "core/storage/database.h"
#include "core/system/app_relauncher.h"
#include "platform/interface/platform.h"
#include "ui/onboarding/onboarding_window_controller.h"
#include "ui/settings/settings_window_controller.h"

namespace pemroy {

// Builds every long-lived object of the program over one platform's services and hands each
// the services it uses: the program over the Linux backends, tests and benchmarks over the
// simulated ones. The only place that reaches into the Platform. Built when the application
// has started (the status item appears with it) and destroyed after the event loop ends.
// Main thread only.
class CompositionRoot {
public:
    // Each object takes the part of `environment` it uses: tests put their own clock, pauses
    // and alerts there.
    explicit CompositionRoot(Platform& platform, ProgramEnvironment environment = {},
                             TranslationFeature::Options translationOptions = {});
    CompositionRoot(const CompositionRoot&) = delete;
    CompositionRoot& operator=(const CompositionRoot&) = delete;

    AppDelegate& delegate() { return delegate_; }
    TranslationFeature& translation() { return translation_; }
    SettingsWindowController& settingsWindow() { return settingsWindow_; }
    // What the program shares, for tests that watch it.
    ProgramServices& programServices() { return program_; }

private:
    // Puts down, for a restart, what the new instance takes over.
    void handOver();

    ApplicationEvents events_;
    // The user's history in the platform's data directory, opened and migrated before anything
    // uses it; a file that cannot be opened leaves the failure on the object and the program
    // runs without a history.
    Database history_;
    ProgramServices program_;
    DictationServiceSet dictationServices_;
    TranslationFeature translation_;
    MenuBarController menuBar_;
    AutoUpdateController updates_;
    DictationOrchestrator orchestrator_;
    AppRelauncher relauncher_;
    OnboardingWindowController onboarding_;
    // Built on the first request to show the settings.
    SystemFactsReader systemFacts_;
    DiagnosticsReportBuilder diagnostics_;
    SettingsWindowController settingsWindow_;
    AppDelegate delegate_;
};

} // namespace pemroy
