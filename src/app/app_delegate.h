#pragma once

#include "app/auto_update_controller.h"
#include "app/dictation_orchestrator.h"
#include "app/menu_bar_controller.h"
#include "app/modal_alert.h"
#include "app/restart_handover.h"
#include "core/errors/voice_input_error.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/permissions/permission_manager.h"
#include "core/state/application_events.h"
#include "core/state/dictation_state_machine.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "core/system/app_relauncher.h"
#include "platform/support/logger.h"
#include "ui/onboarding/onboarding_window_controller.h"
#include "ui/settings/settings_window_controller.h"

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

namespace pemroy {

class TranslationFeature;

// The program's own logic from the moment the application has started: builds every
// long-lived object in a fixed order, connects the menus, hotkeys and application events to them,
// fans every dictation state out to the tray icon, the recorder panel and the recording-only
// keys, and moves the dictation to ready. Owns what it builds for the life of the process.
// Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate wires together at launch; built by the composition root, which owns
    // them and outlives the delegate.
    struct Parts {
        MenuBarController& menuBar;
        AutoUpdateController& updates;
        DictationOrchestrator& orchestrator;
        DictationStateMachine& stateMachine;
        HotkeyManager& hotkeys;
        PermissionManager& permissions;
        const SettingsStore& settings;
        ApplicationEvents& events;
        const Localizer& localizer;
        // Connected at launch.
        TranslationFeature& translation;
        Database& history;
        OnboardingWindowController& onboarding;
        SettingsWindowController& settingsWindow;
        // Starts the program again where only a new process can read the programs' fields.
        const AppRelauncher& relauncher;
        // What a restart hands over of the clipboard.
        Pasteboard& clipboard;
    };

    // `presentAlert` shows the delegate's alerts, as the orchestrator's; empty: the real one.
    AppDelegate(Parts parts, ModalAlert::Presenter presentAlert, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence.
    void applicationDidFinishLaunching();
    // Unregisters every hotkey, ends the insertion under way and closes the history.
    void applicationWillTerminate();
    // The first-run window floats above other windows only while the program is active.
    void applicationDidBecomeActive();
    void applicationWillResignActive();

    // Opens the settings window.
    void showSettings();
    // What a restart carries over to the new process: the windows open, the composer's text,
    // the clipboard while this process holds it.
    RestartHandover handover() const;
    // The new process's side, after the launch: the windows come back, the composer's text,
    // and the clipboard unless it changed hands meanwhile.
    void takeOver(const RestartHandover& handover);
    void presentHotkeyRegistrationFailureAlert(const std::optional<VoiceInputError>& error);
    // The alert's text: the failure's own reason, else where to change the hotkey.
    static QString hotkeyFailureDetail(const Localizer& localizer,
                                       const std::optional<VoiceInputError>& error,
                                       DisplayLanguage displayLanguage);
    // Everything that follows the dictation state.
    void stateChanged(DictationState state);

    MenuBarController* menuBarController() const { return &parts_.menuBar; }
    AutoUpdateController* autoUpdateController() const { return &parts_.updates; }
    DictationOrchestrator* orchestrator() const { return &parts_.orchestrator; }
    // The program's history; the settings window reaches it here.
    Database& history() const { return parts_.history; }
    OnboardingWindowController& onboarding() const { return parts_.onboarding; }
    // The process-wide announcements; whoever announces is handed this one.
    ApplicationEvents& applicationEvents() { return parts_.events; }

private:
    void connectMenuBar();
    void connectApplicationEvents();
    void applicationStateChanged(Qt::ApplicationState state);
    void hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error);
    // Tells the user, on the next turn, which chord the dictation hotkey was given and why.
    void dictationHotkeyWasMoved(const QString& title, const QString& detail);
    // Deletes the dictations older than the retention period the user chose.
    void pruneExpiredHistoryIfNeeded();
    // The first-run window's decision, made once the Accessibility status is known.
    void showOnboardingOnceAccessibilityIsKnown();
    // Starts the program again now, or once the dictation under way is over.
    void restartForAccessibility();

    Logger log_{QStringLiteral("AppDelegate")};
    const Parts parts_;
    // A restart is owed once the dictation under way is over.
    bool restartWhenAtRest_ = false;
    const ModalAlert::Presenter presentAlert_;
    // Hotkey failures whose alert is waiting to be shown or on screen, by error: the same
    // failure reported again meanwhile (registration at launch and again once Accessibility
    // is found trusted) does not stack a second alert.
    QSet<QString> pendingHotkeyAlerts_;
};

} // namespace pemroy
