/*
 * Runs the application from launch to quit: the launch connects the signals, registers the hotkeys
 * and moves the dictation to ready, and from then on the code reacts to events. State changes
 * arrive in stateChanged, which updates the menu bar, switches the recording-only keys and starts
 * a restart that had to wait. Hotkey alerts are posted to a later turn, so they never open inside
 * a registration. For a restart, handover collects what the old process shows and takeOver puts it
 * back in the new one. On quitting, the hotkeys go first and the history last.
 */
#include "app/app_delegate.h"

#include "app/app_activation_policy.h"
#include "app/selected_text_translation_controller.h"
#include "app/translation_feature.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "core/storage/history_retention_period.h"
#include "platform/support/async/main_thread.h"
#include "ui/onboarding/onboarding_view.h"
#include "ui/settings/settings_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

#include <exception>
#include <memory>

namespace pemroy {

// Connects and starts nothing; that waits for applicationDidFinishLaunching. Copying parts copies
// references, so the objects behind them must outlive the delegate.
AppDelegate::AppDelegate(Parts parts, ModalAlert::Presenter presentAlert, QObject* parent)
    : QObject(parent), parts_(parts), presentAlert_(std::move(presentAlert)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    const QPointer<AppDelegate> self(this);

    // Comes before any window is shown: with Qt's default, closing the onboarding window as the
    // only one open would end the program.
    AppActivationPolicy::configureForMenuBarAgent();

    parts_.translation.launch(parts_.orchestrator, parts_.menuBar, parts_.events);

    connectMenuBar();
    connectApplicationEvents();

    HotkeyManager& hotkeys = parts_.hotkeys;

    // Connected before the transition to ready below, so that stateChanged hears of it and the
    // menu bar and keys start out matching the state.
    connect(&parts_.stateMachine, &DictationStateMachine::currentStateChanged, this,
            &AppDelegate::stateChanged);

    PermissionManager& permissions = parts_.permissions;
    permissions.checkMicrophonePermission();
    permissions.checkAccessibilityPermission();
    // No watch of its own: the windows that show the permission watch it while they are open.

    parts_.stateMachine.transition(DictationState::ready);
    // A failure reaches the user through hotkeyRegistrationDidFail.
    hotkeys.registerHotkeys();
    parts_.orchestrator.prepareSpeechRecognition();

    pruneExpiredHistoryIfNeeded();

    // Asked again right before the onboarding decision, which reads both statuses.
    permissions.checkMicrophonePermission();
    permissions.checkAccessibilityPermission();
    showOnboardingOnceAccessibilityIsKnown();
    // UniqueConnection works with member function slots but not with lambdas. The lambda
    // connections made above have no such guard and would double if the launch ran twice, so call
    // it once.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &AppDelegate::applicationStateChanged, Qt::UniqueConnection);

    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate,
            Qt::UniqueConnection);
}

// Decides at once if the status is known. Otherwise it waits for a status change and then calls
// itself, this time taking the first branch.
void AppDelegate::showOnboardingOnceAccessibilityIsKnown() {
    PermissionManager& permissions = parts_.permissions;
    if (permissions.isAccessibilityKnown()) {
        parts_.onboarding.showIfPermissionMissing(permissions.microphoneStatus(),
                                                  permissions.accessibilityStatus());
        return;
    }
    // The desktop's first answer is not waited for (the launch goes on meanwhile): the
    // decision follows the check that its coming brings.
    auto waiting = std::make_shared<QMetaObject::Connection>();
    *waiting = connect(&permissions, &PermissionManager::accessibilityStatusChanged, this,
                       [this, waiting] {
                           // A change that still leaves the status unknown keeps the connection,
                           // and the wait goes on.
                           if (parts_.permissions.isAccessibilityKnown()) {
                               // Cut before deciding, so that a later change of the permission
                               // does not bring the window up again. The handle is shared because
                               // the lambda is created before connect returns it.
                               disconnect(*waiting);
                               showOnboardingOnceAccessibilityIsKnown();
                           }
                       });
}

void AppDelegate::connectMenuBar() {
    MenuBarController* menu = &parts_.menuBar;
    connect(menu, &MenuBarController::startDictationRequested, this, [this] {
        // A menu choice is a press without a release: the recording runs hands-free.
        parts_.orchestrator.handleKeyDown();
    });
    connect(menu, &MenuBarController::openSettingsRequested, this, &AppDelegate::showSettings);
    connect(menu, &MenuBarController::checkForUpdatesRequested, &parts_.updates,
            &AutoUpdateController::checkForUpdates);
    // A callback and not a signal, because the menu needs an answer back. It captures the
    // delegate, so it is valid only while the delegate lives.
    menu->onCanCheckForUpdates = [this] { return parts_.updates.canCheckForUpdates(); };
}

void AppDelegate::connectApplicationEvents() {
    // Queued: the launch finds Accessibility granted before it registers the hotkeys itself,
    // and registering again belongs after that registration.
    connect(
        &parts_.events, &ApplicationEvents::accessibilityDidChange, this,
        [this] {
            // A refusal has been announced by the registration; the line says what happened.
            if (parts_.hotkeys.registerHotkeys().isSuccess()) {
                log_.notice(QStringLiteral("%{public}s"),
                            QStringLiteral("Accessibility granted, hotkey re-registered"));
            } else {
                log_.error(QStringLiteral("%{public}s"),
                           QStringLiteral("Accessibility granted, but a hotkey could not be "
                                          "registered"));
            }
        },
        Qt::QueuedConnection);
    connect(&parts_.events, &ApplicationEvents::accessibilityNeedsRestart, this,
            &AppDelegate::restartForAccessibility);
    connect(&parts_.events, &ApplicationEvents::hotkeyRegistrationDidFail, this,
            &AppDelegate::hotkeyRegistrationDidFail);
    connect(&parts_.events, &ApplicationEvents::dictationHotkeyWasMoved, this,
            &AppDelegate::dictationHotkeyWasMoved);
    // Unlike the Accessibility case above, a changed hotkey is registered again on its own,
    // through the call for that one hotkey, and directly rather than queued.
    connect(&parts_.events, &ApplicationEvents::hotkeyDidChange, this,
            [this] { parts_.hotkeys.reregisterDictationHotkey(); });
    connect(&parts_.events, &ApplicationEvents::translationHotkeyDidChange, this,
            [this] { parts_.hotkeys.reregisterTranslationHotkey(); });
    connect(&parts_.events, &ApplicationEvents::speechLanguageDidChange, this,
            [this] { parts_.orchestrator.prepareSpeechRecognition(); });
    // New vocabulary goes to the recognizer through its own call, without preparing speech
    // recognition again as a language change does.
    connect(&parts_.events, &ApplicationEvents::vocabularyDidChange, this,
            [this] { parts_.orchestrator.updateRecognizerVocabulary(); });
}

// Failures are told apart by their message, with the empty string standing for no error given. If
// the launch reports a failure and the queued registration reports the same one before its alert
// is dismissed, the second is only logged; one with another message gets its own alert.
void AppDelegate::hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error) {
    const QString failure = error ? QString::fromUtf8(error->what()) : QString();
    if (pendingHotkeyAlerts_.contains(failure)) {
        log_.notice(QStringLiteral("%{public}s"),
                    QStringLiteral("Hotkey registration failed again; its alert is already up"));
        return;
    }
    // Inserted before posting, so that a repeat arriving before the alert opens is already
    // recognised.
    pendingHotkeyAlerts_.insert(failure);
    // Shown on the next turn, not inside the registration that failed: a modal alert must not
    // interrupt the launch, and a repeated failure meanwhile finds this one pending.
    const QPointer<AppDelegate> self(this);
    postToMainThread(self, [self, error, failure] {
        self->presentHotkeyRegistrationFailureAlert(error);
        // The alert has been answered by now, and the delegate may have gone while it was up.
        // Removing the entry lets the same failure raise a new alert later.
        if (self) {
            self->pendingHotkeyAlerts_.remove(failure);
        }
    });
}

void AppDelegate::dictationHotkeyWasMoved(const QString& title, const QString& detail) {
    // Not inside the registration that moved it: a modal alert must not interrupt the launch.
    const QPointer<AppDelegate> self(this);
    postToMainThread(self, [self, title, detail] {
        const DisplayLanguage language = self->parts_.localizer.displayLanguage();
        // The settings button must stay first in the list, since kFirstButtonResponse below is
        // taken to mean it.
        const ModalAlert::Content content{
            title,
            detail,
            {self->parts_.localizer.text(QStringLiteral("hotkey.alert.button.openSettings"),
                                         language),
             ModalAlert::closeButtonTitle(self->parts_.localizer, language)},
        };
        // The order of the two tests matters: the alert runs first, and only then is self checked,
        // because the delegate may be destroyed while the alert is open.
        if (ModalAlert::present(content, self->presentAlert_) == ModalAlert::kFirstButtonResponse &&
            self) {
            self->showSettings();
        }
    });
}

namespace {

// No dictation is under way: nothing the user said or is saying would be lost.
bool isAtRest(DictationState state) {
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added state that is not sorted here.
    switch (state) {
    case DictationState::idle:
    case DictationState::ready:
    case DictationState::completed:
    case DictationState::failed:
        return true;
    case DictationState::requestingPermission:
    case DictationState::recording:
    case DictationState::mentionSelecting:
    case DictationState::encoding:
    case DictationState::transcribing:
    case DictationState::processing:
    case DictationState::pasting:
        return false;
    }
    // Reached only by a value outside the enumerators; it counts as busy, so a restart would wait.
    return false;
}

} // namespace

// With a recording under way this only sets the flag. When the state later reaches completed,
// stateChanged calls it again, the state is now at rest and the relaunch goes ahead.
void AppDelegate::restartForAccessibility() {
    if (!isAtRest(parts_.stateMachine.currentState())) {
        restartWhenAtRest_ = true;
        return;
    }
    // Cleared before the attempt, so a failed relaunch is not tried again at every later state
    // change, but only when accessibilityNeedsRestart is announced again.
    restartWhenAtRest_ = false;
    log_.notice(QStringLiteral("%{public}s"),
                QStringLiteral("The desktop replaced its accessibility bus, which only a new "
                               "process reads: restarting"));
    if (const std::optional<QString> failure = parts_.relauncher.relaunchOrFailureReason()) {
        log_.error(QStringLiteral("The restart failed: %{public}s"), *failure);
    }
}

void AppDelegate::stateChanged(DictationState state) {
    // The flag is tested first, so an ordinary change to rest restarts nothing. The updates below
    // still run after the call returns, which keeps the menu bar right if the relaunch failed.
    if (restartWhenAtRest_ && isAtRest(state)) {
        restartForAccessibility();
    }
    parts_.menuBar.setCurrentState(state);
    parts_.menuBar.updateIcon(state);
    const bool recording = state == DictationState::recording;
    HotkeyManager& hotkeys = parts_.hotkeys;
    // Set afresh on every change, so leaving the recording switches the keys off. Going from
    // recording to mentionSelecting, for example, turns off all three.
    hotkeys.setEscapeEnabled(recording);
    hotkeys.setEnterEnabled(recording);
    // The orchestrator is asked only while recording, because the test stops at the first false.
    hotkeys.setMentionEnabled(recording &&
                              parts_.orchestrator.isMentionAvailableForActiveRecording());
}

void AppDelegate::showSettings() {
    parts_.settingsWindow.show();
}

namespace {

// A window that does not exist counts as not shown.
bool isShown(const QWidget* window) {
    return window != nullptr && window->isVisible();
}

} // namespace

RestartHandover AppDelegate::handover() const {
    RestartHandover handover;
    handover.settingsOpen = isShown(parts_.settingsWindow.window());
    // The tab is noted even when the window exists but is hidden; takeOver uses it only if
    // settingsOpen is set.
    if (const SettingsWindow* settings = parts_.settingsWindow.window()) {
        handover.settingsTab = settings->selectedTab();
    }
    handover.onboardingOpen = isShown(parts_.onboarding.window());
    handover.composerOpen = parts_.translation.composerPanel().isVisible();
    // Carried over even if the panel is closed, so an unfinished text is not lost in the restart.
    handover.composerText = parts_.translation.composerModel().sourceText();
    // The contents this process wrote last and still holds; nobody else's.
    if (parts_.clipboard.contentRequests().has_value()) {
        handover.clipboard = PasteboardSnapshot::capture(parts_.clipboard);
    }
    return handover;
}

void AppDelegate::takeOver(const RestartHandover& handover) {
    const bool clipboard = handover.restoreClipboard(parts_.clipboard);
    // An empty text leaves the composer's model as the launch set it up.
    if (!handover.composerText.isEmpty()) {
        parts_.translation.composerModel().setSourceText(handover.composerText);
    }
    if (handover.onboardingOpen) {
        parts_.onboarding.show();
    }
    if (handover.settingsOpen) {
        // Shown before the tab is selected, because window() can be null until then, as handover
        // allows for.
        showSettings();
        parts_.settingsWindow.window()->selectTab(handover.settingsTab);
    }
    // Last, so that it has the keyboard, as it had.
    if (handover.composerOpen) {
        parts_.translation.controller().openComposerFromMenu();
    }
    log_.notice(QStringLiteral("Took over from the process restarted clipboard=%{bool,public}d"),
                clipboard);
}

QString AppDelegate::hotkeyFailureDetail(const Localizer& localizer,
                                         const std::optional<VoiceInputError>& error,
                                         DisplayLanguage displayLanguage) {
    // Only this kind of error has its detail shown; any other error, or none, gets the general
    // hint about the settings.
    if (error && error->errorCase() == VoiceInputError::Case::hotkeyRegistrationFailed) {
        return error->detail();
    }
    return localizer.text(QStringLiteral("hotkey.alert.detail.changeInSettings"), displayLanguage);
}

void AppDelegate::presentHotkeyRegistrationFailureAlert(
    const std::optional<VoiceInputError>& error) {
    const DisplayLanguage language = parts_.localizer.displayLanguage();
    // Stays empty without an error, and the title then falls back to the general registration
    // failure text.
    const QString description = error ? error->errorDescription(parts_.localizer) : QString();
    const ModalAlert::Content content{
        description.isEmpty()
            ? parts_.localizer.text(QStringLiteral("dictation.error.hotkeyRegistrationFailed"),
                                    language)
            : description,
        hotkeyFailureDetail(parts_.localizer, error, language),
        {parts_.localizer.text(QStringLiteral("hotkey.alert.button.openSettings"), language),
         ModalAlert::closeButtonTitle(parts_.localizer, language)},
    };
    const int response = ModalAlert::present(content, presentAlert_);
    if (response == ModalAlert::kFirstButtonResponse) {
        showSettings();
    }
}

void AppDelegate::applicationStateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        applicationDidBecomeActive();
    } else {
        // Inactive, hidden and suspended all count as resigning, so moving from inactive to hidden
        // reports it a second time.
        applicationWillResignActive();
    }
}

void AppDelegate::applicationDidBecomeActive() {
    parts_.onboarding.applicationDidBecomeActive();
}

void AppDelegate::applicationWillResignActive() {
    parts_.onboarding.applicationWillResignActive();
}

void AppDelegate::applicationWillTerminate() {
    // First, so that no hotkey starts a new dictation while the rest is shutting down.
    parts_.hotkeys.unregister();
    // A paste under way gives the user's clipboard back before the clipboard goes with this
    // process, or to the desktop's clipboard manager.
    parts_.orchestrator.endInsertionForTheProgramsEnd();
    parts_.history.close();
    log_.notice(QStringLiteral("Quitting: hotkeys released, history closed"));
}

void AppDelegate::pruneExpiredHistoryIfNeeded() {
    // Only at launch: a shorter period chosen later takes effect at the next launch.
    const std::optional<QDateTime> cutoff =
        cutoffDate(parts_.settings.historyRetentionPeriod(), QDateTime::currentDateTime());
    // No cutoff means no age limit, so nothing is deleted.
    if (!cutoff) {
        return;
    }
    if (parts_.history.newerSchemaVersion()) {
        // A newer build's file is left as it is; the history is off for this run.
        return;
    }
    try {
        const qint64 deleted = parts_.history.deleteSessions(*cutoff);
        // A launch that finds nothing expired leaves no line in the log.
        if (deleted > 0) {
            log_.notice(QStringLiteral("Pruned expired history sessions count=%{public}ld"),
                        deleted);
        }
    } catch (const std::exception&) {
        // The database has logged why; launching goes on.
        log_.error(QStringLiteral("%{public}s"),
                   QStringLiteral("Failed to prune expired history sessions"));
    }
}

} // namespace pemroy
