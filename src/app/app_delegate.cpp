#include "app/app_delegate.h"

#include "app/app_activation_policy.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "platform/interface/platform.h"
#include "platform/support/async/main_thread.h"

#include <QCoreApplication>
#include <QPointer>

namespace pemroy {

AppDelegate::AppDelegate(DictationOrchestrator::Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      localizer_(*platform().resources, *platform().defaults, *platform().languages),
      settings_(*platform().defaults, events_) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    const QPointer<AppDelegate> self(this);

    AppActivationPolicy::configureForMenuBarAgent();
    menuBarController_ = std::make_unique<MenuBarController>(settings_, localizer_, events_);
    autoUpdateController_ = std::make_unique<AutoUpdateController>(*platform().updater, localizer_);
    dictationServices_ = std::make_unique<DictationServiceSet>(platform(), events_, environment_);
    orchestrator_ =
        std::make_unique<DictationOrchestrator>(dictationServices_->services(), environment_);

    // The translation objects are built and connected here once translation exists: the
    // translation service, a second inserter, the selected-text flow and its controller, the
    // composer with its panel (which then answers the orchestrator's composer questions and
    // follows the dictation state) and the Services provider sharing the recorder panel. Until
    // then the status menu lists every language and offers no composer, and a dictation
    // always goes to the application in front.

    connectMenuBar();
    connectApplicationEvents();

    HotkeyManager& hotkeys = orchestrator_->hotkeyManager();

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

void AppDelegate::connectMenuBar() {
    MenuBarController* menu = menuBarController_.get();
    connect(menu, &MenuBarController::startDictationRequested, this, [this] {
        // A menu choice is a press without a release: the recording runs hands-free.
        orchestrator_->handleKeyDown();
    });
    connect(menu, &MenuBarController::openSettingsRequested, this, &AppDelegate::showSettings);
    connect(menu, &MenuBarController::checkForUpdatesRequested, autoUpdateController_.get(),
            &AutoUpdateController::checkForUpdates);
    menu->onCanCheckForUpdates = [this] {
        return autoUpdateController_ && autoUpdateController_->canCheckForUpdates();
    };
}

void AppDelegate::connectApplicationEvents() {
    // Queued: the launch finds Accessibility granted before it registers the hotkeys itself,
    // and registering again belongs after that registration.
    connect(
        &events_, &ApplicationEvents::accessibilityDidChange, this,
        [this] {
            orchestrator_->hotkeyManager().registerHotkeys();
            log_.notice(QStringLiteral("%{public}s"),
                        QStringLiteral("Accessibility granted, hotkey re-registered"));
        },
        Qt::QueuedConnection);
    connect(&events_, &ApplicationEvents::hotkeyRegistrationDidFail, this,
            &AppDelegate::hotkeyRegistrationDidFail);
    connect(&events_, &ApplicationEvents::hotkeyDidChange, this,
            [this] { orchestrator_->hotkeyManager().reregisterDictationHotkey(); });
    connect(&events_, &ApplicationEvents::translationHotkeyDidChange, this,
            [this] { orchestrator_->hotkeyManager().reregisterTranslationHotkey(); });
}

void AppDelegate::hotkeyRegistrationDidFail(const std::optional<VoiceInputError>& error) {
    const QString failure = error ? QString::fromUtf8(error->what()) : QString();
    if (pendingHotkeyAlerts_.contains(failure)) {
        log_.notice(QStringLiteral("%{public}s"),
                    QStringLiteral("Hotkey registration failed again; its alert is already up"));
        return;
    }
    pendingHotkeyAlerts_.insert(failure);
    // Shown on the next turn, not inside the registration that failed: a modal alert must not
    // interrupt the launch, and a repeated failure meanwhile finds this one pending.
    const QPointer<AppDelegate> self(this);
    postToMainThread(self, [self, error, failure] {
        self->presentHotkeyRegistrationFailureAlert(error);
        if (self) {
            self->pendingHotkeyAlerts_.remove(failure);
        }
    });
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

QString AppDelegate::hotkeyFailureDetail(const Localizer& localizer,
                                         const std::optional<VoiceInputError>& error,
                                         DisplayLanguage displayLanguage) {
    if (error && error->errorCase() == VoiceInputError::Case::hotkeyRegistrationFailed) {
        return error->detail();
    }
    return localizer.text(QStringLiteral("hotkey.alert.detail.changeInSettings"), displayLanguage);
}

void AppDelegate::presentHotkeyRegistrationFailureAlert(
    const std::optional<VoiceInputError>& error) {
    const DisplayLanguage language = localizer_.displayLanguage();
    const QString description = error ? error->errorDescription(localizer_) : QString();
    const ModalAlert::Content content{
        description.isEmpty()
            ? localizer_.text(QStringLiteral("dictation.error.hotkeyRegistrationFailed"), language)
            : description,
        hotkeyFailureDetail(localizer_, error, language),
        {localizer_.text(QStringLiteral("hotkey.alert.button.openSettings"), language),
         ModalAlert::closeButtonTitle(localizer_, language)},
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
