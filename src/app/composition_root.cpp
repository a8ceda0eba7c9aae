/*
 * Wires the program's parts together: the constructor builds each part from the platform's
 * backends and the parts built before it, then connects the two windows to the desktop's
 * accessibility settings. Parts are passed to one another by reference, so the order of the
 * members in the class is the order of construction and, reversed, of destruction; a part has to
 * come after those it uses while being built. The restart handover points forward instead: it asks
 * the delegate, built last, when it runs.
 */
#include "app/composition_root.h"

#include "app/desktop_settings.h"
#include "app/restart_handover.h"
#include "platform/support/logger.h"

#include <QFile>
#include <QStandardPaths>

namespace pemroy {
namespace {

// The first-run window and the settings window open the desktop's accessibility settings as
// the dictation's alerts do; the desktop has no setting for an on-device language model.
void openSettingsFromWindows(OnboardingWindowController& onboarding,
                             SettingsWindowController& settingsWindow, const Localizer& localizer,
                             const ProgramEnvironment& environment) {
    // The connections below keep this function after the constructor has returned, when its
    // environment parameter is gone, so the two functions are copied out of it. The localizer
    // comes from program_, a member declared before both window controllers, and is captured by
    // reference.
    const auto openAccessibility = [&localizer, open = environment.openPrivacyPane,
                                    present = environment.presentAlert] {
        // A function given in the environment takes the whole request: no settings program is
        // looked for here and no alert is shown.
        if (open) {
            open(DesktopSettings::Pane::accessibility);
        } else {
            DesktopSettings::open(localizer, DesktopSettings::Pane::accessibility, present);
        }
    };
    QObject::connect(&onboarding, &OnboardingWindowController::accessibilitySettingsRequested,
                     &onboarding, openAccessibility);
    QObject::connect(&settingsWindow, &SettingsWindowController::accessibilitySettingsRequested,
                     &settingsWindow, openAccessibility);
}

// The list is positional and must follow the order Services expects. The log store goes as a plain
// pointer, and the platform keeps it.
DiagnosticsCollector::Services diagnosticsServices(Platform& platform, Database& history,
                                                   const ProgramServices& program,
                                                   const SystemFactsReader& systemFacts) {
    return {
        program.settings,
        history,
        &program.hotkeys,
        program.permissions,
        *platform.speechEngine,
        *platform.languageModel,
        systemFacts,
        platform.logStore.get(),
    };
}

// Positional too, with the view models' services nested first. The input devices and the
// diagnostics report go as functions, so they are read when asked for and not here. Both functions
// hold references: the audio capture and the report builder must outlive their use by the settings
// window.
SettingsWindowController::Services
settingsWindowServices(Platform& platform, ApplicationEvents& events, Database& history,
                       ProgramServices& program, TranslationFeature& translation,
                       const AppRelauncher& relauncher,
                       const DiagnosticsReportBuilder& diagnostics) {
    return {
        SettingsViewModels::Services{
            program.settings,
            program.localizer,
            events,
            program.hotkeys,
            *platform.languages,
            *platform.loginItem,
            relauncher,
            [&audio = program.audioCapture] { return audio.readableInputDevices(); },
            program.speechModels,
            translation.service(),
            translation.availability(),
            history,
            *platform.pasteboard,
            [&diagnostics](DisplayLanguage language) { return diagnostics.build(language); },
            {},
            program.permissions,
        },
        *platform.hotkeys,
        *platform.languageModel,
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation),
    };
}

} // namespace

// The members are initialized in the order the class declares them, so systemFacts_, absent from
// this list, is ready before diagnostics_ takes it. The handover function given to relauncher_
// reads delegate_, which is built last: it must not be called before the constructor has finished.
CompositionRoot::CompositionRoot(Platform& platform, ProgramEnvironment environment,
                                 TranslationFeature::Options translationOptions)
    : history_(Database::filePathIn(platform.dataDirectory),
               Database::Location::privateDataDirectory),
      program_(platform, events_, environment),
      dictationServices_(platform, program_, history_, environment),
      translation_(platform, program_.settings, program_.localizer, program_.stateMachine,
                   program_.hotkeys, program_.panel, environment.insertionWait, translationOptions),
      menuBar_(program_.settings, program_.localizer, events_, translation_.menuBarHooks()),
      updates_(*platform.updater, program_.localizer),
      orchestrator_(dictationServices_.services(), environment),
      relauncher_(
          *platform.relauncher, [this] { handOver(); },
          [] { QFile::remove(RestartHandover::defaultFilePath()); }),
      onboarding_(OnboardingViewModel::Services{program_.permissions, program_.speechModels,
                                                *platform.languageModel, program_.settings,
                                                program_.localizer, *platform.languages,
                                                relauncher_},
                  OnboardingViewModel::Desktop{.hasLanguageModelSettings = false}),
      diagnostics_(diagnosticsServices(platform, history_, program_, systemFacts_),
                   program_.localizer),
      settingsWindow_(settingsWindowServices(platform, events_, history_, program_, translation_,
                                             relauncher_, diagnostics_)),
      delegate_(AppDelegate::Parts{menuBar_, updates_, orchestrator_, program_.stateMachine,
                                   program_.hotkeys, program_.permissions, program_.settings,
                                   events_, program_.localizer, translation_, history_, onboarding_,
                                   settingsWindow_, relauncher_, *platform.pasteboard},
                environment.presentAlert) {
    openSettingsFromWindows(onboarding_, settingsWindow_, program_.localizer, environment);
}

void CompositionRoot::handOver() {
    // The result is the text of a failure, or nothing when the file was written; only a failure
    // enters this branch.
    if (const std::optional<QString> failure =
            delegate_.handover().write(RestartHandover::defaultFilePath())) {
        // The new instance starts without it, as after a plain start, rather than with an older
        // one's.
        QFile::remove(RestartHandover::defaultFilePath());
        Logger(QStringLiteral("AppRelauncher"))
            .error(QStringLiteral("What the new instance takes over could not be written: "
                                  "%{public}s"),
                   *failure);
    }
}

} // namespace pemroy
