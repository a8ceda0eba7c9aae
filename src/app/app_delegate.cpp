#include "app/app_delegate.h"

#include "app/app_activation_policy.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "core/localization/localized_string.h"
#include "core/models/notification_names.h"
#include "platform/interface/platform.h"
#include "platform/support/async/main_thread.h"

#include <QCoreApplication>
#include <QPointer>

namespace pemroy {

AppDelegate::AppDelegate(DictationOrchestrator::Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    const QPointer<AppDelegate> self(this);

    AppActivationPolicy::configureForMenuBarAgent();
    menuBarController_ = std::make_unique<MenuBarController>(*platform().defaults, events_);
    autoUpdateController_ = std::make_unique<AutoUpdateController>();
    orchestrator_ = std::make_unique<DictationOrchestrator>(events_, environment_);

    // The translation objects are built and connected here once translation exists: the
    // translation service, a second inserter, the selected-text flow and its controller, the
    // composer with its panel (which then answers the orchestrator's composer questions and
    // follows the dictation state) and the Services provider sharing the recorder panel. Until
    // then the status menu lists every language and offers no composer, and a dictation
    // always goes to the application in front.

    menuBarController_->onStartDictation = [self] {
        if (self && self->orchestrator_) {
            // A menu choice is a press without a release: the recording runs hands-free.
            self->orchestrator_->handleKeyDown();
        }
    };
    menuBarController_->onOpenSettings = [self] {
        if (self) {
            self->showSettings();
        }
    };
    menuBarController_->onCheckForUpdates = [self] {
        if (self && self->autoUpdateController_) {
            self->autoUpdateController_->checkForUpdates();
        }
    };
    menuBarController_->onCanCheckForUpdates = [self] {
        return self && self->autoUpdateController_ &&
               self->autoUpdateController_->canCheckForUpdates();
    };

    installObservers();

    HotkeyManager& hotkeys = orchestrator_->hotkeyManager();
    connect(&hotkeys, &HotkeyManager::escapePressed, this, &AppDelegate::stopRecordingFromKey);
    connect(&hotkeys, &HotkeyManager::enterPressed, this, &AppDelegate::stopRecordingFromKey);

    // After the orchestrator's own receiver, which mirrors the state onto the recorder panel.
    connect(&orchestrator_->stateMachine(), &DictationStateMachine::currentStateChanged, this,
            &AppDelegate::stateChanged);

    PermissionManager& permissions = orchestrator_->permissionManager();
    permissions.checkMicrophonePermission();
    permissions.checkAccessibilityPermission();
    permissions.startMonitoring();

    orchestrator_->stateMachine().transition(DictationState::ready);
    // A failure reaches the user through hotkeyRegistrationDidFail.
    hotkeys.registerHotkeys();

    // Expired history is pruned here once the history store exists.

    permissions.checkMicrophonePermission();
    permissions.checkAccessibilityPermission();
    // The first-run window opens here, once it exists, while the microphone or Accessibility
    // is not granted.

    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate,
            Qt::UniqueConnection);
}

void AppDelegate::installObservers() {
    const QPointer<AppDelegate> self(this);
    connect(&events_, &ApplicationEvents::accessibilityDidChange, this, [self] {
        postToMainThread(self, [self] {
            if (self->orchestrator_) {
                self->orchestrator_->hotkeyManager().registerHotkeys();
            }
            self->log_.notice(QStringLiteral("%{public}s"),
                              QStringLiteral("Accessibility granted, hotkey re-registered"));
        });
    });
    connect(&events_, &ApplicationEvents::hotkeyRegistrationDidFail, this,
            &AppDelegate::hotkeyRegistrationDidFail);
    NotificationCenter& notifications = *platform().notifications;
    notifications.addObserver(
        notification_names::hotkeyDidChange(), this, [self](const Notification&) {
            postToMainThread(self, [self] {
                if (self->orchestrator_) {
                    self->orchestrator_->hotkeyManager().reregisterDictationHotkey();
                }
            });
        });
    notifications.addObserver(
        notification_names::translationHotkeyDidChange(), this, [self](const Notification&) {
            postToMainThread(self, [self] {
                if (self->orchestrator_) {
                    self->orchestrator_->hotkeyManager().reregisterTranslationHotkey();
                }
            });
        });
}

void AppDelegate::hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error) {
    const QString failure = error ? QString::fromUtf8(error->what()) : QString();
    if (pendingHotkeyAlerts_.contains(failure)) {
        log_.notice(QStringLiteral("%{public}s"),
                    QStringLiteral("Hotkey registration failed again; its alert is already up"));
        return;
    }
    pendingHotkeyAlerts_.insert(failure);
    const QPointer<AppDelegate> self(this);
    postToMainThread(self, [self, error, failure] {
        self->presentHotkeyRegistrationFailureAlert(error);
        if (self) {
            self->pendingHotkeyAlerts_.remove(failure);
        }
    });
}

void AppDelegate::stopRecordingFromKey() {
    if (!orchestrator_ ||
        orchestrator_->stateMachine().currentState() != DictationState::recording) {
        return;
    }
    orchestrator_->setRecordingStartedByCurrentPress(false);
    orchestrator_->stopRecordingAndTranscribe(RecordingStopReason::userRequested);
}

void AppDelegate::stateChanged(DictationState state) {
    if (menuBarController_) {
        menuBarController_->setCurrentState(state);
        menuBarController_->updateIcon(state);
    }
    if (!orchestrator_) {
        return;
    }
    const bool recording = state == DictationState::recording;
    HotkeyManager& hotkeys = orchestrator_->hotkeyManager();
    hotkeys.setEscapeEnabled(recording);
    hotkeys.setEnterEnabled(recording);
    hotkeys.setMentionEnabled(recording && orchestrator_->isMentionAvailableForActiveRecording());
    // The translation composer's dictating flag follows here once the composer exists.
}

void AppDelegate::showSettings() {
    // The settings window is created here on first use, with the orchestrator's hotkey
    // manager and the translation service, once both exist; until then there is nothing to
    // open.
    log_.notice(QStringLiteral("%{public}s"),
                QStringLiteral("Settings requested; this build has no settings window"));
}

QString AppDelegate::hotkeyFailureDetail(const std::optional<VoiceInputError>& error,
                                         DisplayLanguage displayLanguage) {
    if (error && error->errorCase() == VoiceInputError::Case::hotkeyRegistrationFailed) {
        return error->detail();
    }
    return localizedString(QStringLiteral("hotkey.alert.detail.changeInSettings"),
                           QStringLiteral("設定 > 一般 からホットキーを変更してください。"),
                           displayLanguage);
}

void AppDelegate::presentHotkeyRegistrationFailureAlert(
    const std::optional<VoiceInputError>& error) {
    const DisplayLanguage language = currentDisplayLanguage();
    const QString description = error ? error->errorDescription() : QString();
    const ModalAlert::Content content{
        description.isEmpty()
            ? localizedString(QStringLiteral("dictation.error.hotkeyRegistrationFailed"),
                              QStringLiteral("ホットキーの登録に失敗しました"), language)
            : description,
        hotkeyFailureDetail(error, language),
        {localizedString(QStringLiteral("hotkey.alert.button.openSettings"),
                         QStringLiteral("設定を開く"), language),
         ModalAlert::closeButtonTitle(language)},
    };
    const int response = ModalAlert::present(content, environment_.presentAlert);
    if (response == ModalAlert::kFirstButtonResponse) {
        showSettings();
    }
}

void AppDelegate::applicationWillTerminate() {
    if (!orchestrator_) {
        return;
    }
    orchestrator_->hotkeyManager().unregister();
    // The history store is closed here once it exists.
}

} // namespace pemroy
