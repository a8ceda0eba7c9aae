/*
 * Builds the services behind the settings window once and hands them out by reference, so a test
 * can steer the simulated platform and see the effect in the view models. makeViewModels wires the
 * models to those services and lets their first tasks run before returning. The report and the
 * save dialog are replaced by callbacks that record what they were asked and answer from public
 * fields, which a test sets beforehand and reads afterwards. The rig has to outlive the view
 * models it makes, since they refer back to it.
 */
#pragma once

#include "core/audio/audio_capture_manager.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/localizer.h"
#include "core/permissions/permission_manager.h"
#include "core/settings/settings_view_models.h"
#include "core/state/application_events.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_manager.h"
#include "core/system/app_relauncher.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

namespace pemroy::test {

// The services of the settings window's view models over a fresh simulated platform, with a
// history database in the platform's data folder and a diagnostics report and save dialog the
// test controls. Shared by the tests and the benchmark.
class SettingsRig {
public:
    // Repeated calls refer to the same objects, so two sets of view models made from one rig share
    // their settings, events and database.
    SettingsViewModels::Services services() {
        return {settings,
                localizer,
                events,
                hotkeys,
                *platformScope->languages,
                *platformScope->loginItem,
                relauncher,
                [this]() -> std::optional<QList<AudioInputDevice>> {
                    // Goes through the accessor, so the capture manager is created the first time
                    // the devices are asked for.
                    return audioCapture().readableInputDevices();
                },
                speechModels,
                translationService,
                translationAvailability,
                database,
                *platformScope->pasteboard,
                [this](DisplayLanguage language) -> QCoro::Task<QString> {
                    // The count and the language let a test tell how often a report was asked for
                    // and in which language. The body awaits nothing, so the report is ready as
                    // soon as it runs.
                    ++reportsMade;
                    reportLanguage = language;
                    co_return report;
                },
                [this](const QString& title, const QString& proposedName) {
                    savePanelTitle = title;
                    savePanelProposedName = proposedName;
                    // savePath is nullopt until a test sets it, so by default the dialog returns
                    // no path.
                    return savePath;
                },
                permissions};
    }
    std::unique_ptr<SettingsViewModels> makeViewModels() {
        auto model = std::make_unique<SettingsViewModels>(services());
        settle();
        return model;
    }

    // Lets started tasks run to their next suspension.
    static void settle() {
        // Handling one event may post further ones, hence several passes. The number is fixed, so
        // work that waits for a longer timer can still be open afterwards.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
    }

    AudioCaptureManager& audioCapture() {
        // Created on first use and then kept, so a test that calls this gets the same manager the
        // device callback uses.
        if (!audioCapture_) {
            audioCapture_ = std::make_unique<AudioCaptureManager>(
                *platformScope->audioInput, localizer, platformScope.dataDirectory());
        }
        return *audioCapture_;
    }

    // Must stay the first member: the services below take references into the platform, so it has
    // to be built before them and destroyed after them.
    ScopedPlatform platformScope;
    ApplicationEvents events;
    Localizer localizer{*platformScope->resources, *platformScope->defaults,
                        *platformScope->languages};
    SettingsStore settings{*platformScope->defaults, events};
    // Over the simulated backend; nothing is registered until a test asks.
    HotkeyManager hotkeys{*platformScope->hotkeys, *platformScope->defaults, events, localizer};
    AppRelauncher relauncher{*platformScope->relauncher};
    SpeechModelManager speechModels{*platformScope->speechEngine};
    TranslationService translationService{*platformScope->translation};
    TranslationModelAvailability translationAvailability{*platformScope->translation};
    Database database{Database::filePathIn(platformScope.dataDirectory()),
                      Database::Location::privateDataDirectory};
    // Follows the simulated desktop's switch for accessibility.
    PermissionManager permissions{*platformScope->audioInput, *platformScope->accessibility,
                                  events};

    // Answers for the two callbacks, and the record of what they were given. reportLanguage stays
    // nullopt until a report has been requested.
    QString report = QStringLiteral("report");
    int reportsMade = 0;
    std::optional<DisplayLanguage> reportLanguage;
    std::optional<QString> savePath;
    QString savePanelTitle;
    QString savePanelProposedName;

private:
    // Declared last, so it is destroyed before the localizer and the platform it refers to.
    std::unique_ptr<AudioCaptureManager> audioCapture_;
};

} // namespace pemroy::test
