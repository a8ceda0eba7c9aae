#pragma once

#include "app/auto_update_controller.h"
#include "app/dictation_orchestrator.h"
#include "app/dictation_service_set.h"
#include "app/menu_bar_controller.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/support/logger.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace pemroy {

// The program's own logic from the moment the application has started: builds every
// long-lived object in a fixed order, connects the menus, hotkeys and application events to them,
// fans every dictation state out to the tray icon, the recorder panel and the recording-only
// keys, and moves the dictation to ready. Owns what it builds for the life of the process.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // `environment` is handed to the orchestrator; its alert presenter shows the delegate's
    // alerts too.
    explicit AppDelegate(DictationOrchestrator::Environment environment = {},
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();
    // Unregisters every hotkey.
    void applicationWillTerminate();

    // Opens the settings window.
    void showSettings();
    void presentHotkeyRegistrationFailureAlert(const std::optional<VoiceInputError>& error);
    // The alert's text: the failure's own reason, else where to change the hotkey.
    static QString hotkeyFailureDetail(const Localizer& localizer,
                                       const std::optional<VoiceInputError>& error,
                                       DisplayLanguage displayLanguage);
    // Everything that follows the dictation state.
    void stateChanged(DictationState state);

    MenuBarController* menuBarController() const { return menuBarController_.get(); }
    AutoUpdateController* autoUpdateController() const { return autoUpdateController_.get(); }
    DictationOrchestrator* orchestrator() const { return orchestrator_.get(); }
    // The process-wide announcements; whoever announces is handed this one.
    ApplicationEvents& applicationEvents() { return events_; }

private:
    void connectMenuBar();
    void connectApplicationEvents();
    void hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error);

    Logger log_{QStringLiteral("AppDelegate")};
    DictationOrchestrator::Environment environment_;
    ApplicationEvents events_;
    Localizer localizer_;
    SettingsStore settings_;
    std::unique_ptr<MenuBarController> menuBarController_;
    std::unique_ptr<AutoUpdateController> autoUpdateController_;
    std::unique_ptr<DictationServiceSet> dictationServices_;
    std::unique_ptr<DictationOrchestrator> orchestrator_;
    // Hotkey failures whose alert is waiting to be shown or on screen, by error: the same
    // failure reported again meanwhile (registration at launch and again once Accessibility
    // is found trusted) does not stack a second alert.
    QSet<QString> pendingHotkeyAlerts_;
};

} // namespace pemroy
