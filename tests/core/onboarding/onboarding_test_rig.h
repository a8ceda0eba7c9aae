#pragma once

#include "core/onboarding/onboarding_view_model.h"
#include "core/state/application_events.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <stdexcept>

namespace pemroy::test {

// The first-run window's services over a fresh simulated platform on which everything is
// granted and the speech model is installed until the test says otherwise. Shared by the
// tests and the benchmark.
class OnboardingRig {
public:
    OnboardingViewModel::Services services() {
        return {permissions, speechModels, *platformScope->languageModel,
                settings,    localizer,    *platformScope->languages,
                relauncher};
    }
    OnboardingViewModel::Desktop desktop() const { return {withLanguageModelSettings}; }
    // Counts the desktop settings that the view model or its window asks for.
    template <typename Requester> void countSettingsRequests(Requester& requester) {
        QObject::connect(&requester, &Requester::accessibilitySettingsRequested, &requester,
                         [this] { ++accessibilitySettingsOpened; });
        QObject::connect(&requester, &Requester::languageModelSettingsRequested, &requester,
                         [this] { ++languageModelSettingsOpened; });
    }
    std::unique_ptr<OnboardingViewModel> makeViewModel() {
        auto viewModel = std::make_unique<OnboardingViewModel>(services(), desktop());
        countSettingsRequests(*viewModel);
        return viewModel;
    }

    // One tick of a poll, then the main-thread call it queued.
    static void tick(QTimer* timer) {
        if (timer == nullptr) {
            throw std::logic_error("no poll is running");
        }
        QMetaObject::invokeMethod(timer, "timeout");
        QCoreApplication::processEvents();
    }
    // Lets started tasks run to their next suspension.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    ScopedPlatform platformScope;
    ApplicationEvents events;
    Localizer localizer{*platformScope->resources, *platformScope->defaults,
                        *platformScope->languages};
    SettingsStore settings{*platformScope->defaults, events};
    PermissionManager permissions{*platformScope->audioInput, *platformScope->accessibility,
                                  events};
    SpeechModelManager speechModels{*platformScope->speechEngine};
    AppRelauncher relauncher{*platformScope->relauncher};
    bool withLanguageModelSettings = false;
    int accessibilitySettingsOpened = 0;
    int languageModelSettingsOpened = 0;
};

} // namespace pemroy::test
