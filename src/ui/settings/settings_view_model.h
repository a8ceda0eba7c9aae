#pragma once

#include "core/audio/audio_input_device.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/models/hotkey_configuration.h"
#include "core/models/translation_composer_commit_shortcut.h"
#include "core/models/translation_language.h"
#include "core/models/translation_language_pair.h"
#include "core/state/application_events.h"
#include "core/storage/database.h"
#include "core/storage/history_retention_period.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_manager.h"
#include "core/system/app_relauncher.h"
#include "core/translation/resolved_translation_language_pair.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "platform/interface/login_item_service.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/system_languages.h"
#include "platform/interface/translation_engine.h"
#include "platform/support/locale.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace pemroy {

// The one object behind every tab of the settings window. It loads every setting when it is
// made, saves each edit the moment it is made (there is no Save button) together with its side
// effects, and carries the actions of the panes. A write that changes a value emits changed()
// once; writing the current value again runs the property's rule but tells nobody. Panes of
// other areas (vocabulary, coding) work through the store, the database, the display language
// and changed() exposed here. Main thread only.
class SettingsViewModel : public QObject {
    Q_OBJECT

public:
    // The microphones to choose from (the system-default entry first); none when the sound
    // server could not be asked, which is not the same as having no microphone.
    using MicrophoneLister = std::function<std::optional<QList<AudioInputDevice>>()>;
    // The diagnostics report, as one text in the given display language.
    using DiagnosticsReportSource = std::function<QCoro::Task<QString>(DisplayLanguage)>;
    // Asks the user where to save a file: the chosen path, or none when cancelled.
    using SaveFileChooser =
        std::function<std::optional<QString>(const QString& title, const QString& proposedName)>;

    struct Services {
        SettingsStore& settings;
        const Localizer& localizer;
        ApplicationEvents& events;
        const SystemLanguages& systemLanguages;
        LoginItemService& loginItem;
        const AppRelauncher& relauncher;
        MicrophoneLister listMicrophones;
        const SpeechModelManager& speechModels;
        TranslationService& translationService;
        const TranslationModelAvailability& translationAvailability;
        Database& database;
        Pasteboard& pasteboard;
        DiagnosticsReportSource makeDiagnosticsReport;
        // Empty: the desktop's save dialog.
        SaveFileChooser chooseSaveFile;
    };

    explicit SettingsViewModel(Services services, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    // What other areas of the window build on.
    SettingsStore& settingsStore() const { return services_.settings; }
    Database& database() const { return services_.database; }
    const Localizer& localizer() const { return services_.localizer; }
    const SystemLanguages& systemLanguages() const { return services_.systemLanguages; }
    // A text of the panes, in the display language chosen now.
    QString text(const QString& key) const;
    QString format(const QString& key, const QStringList& values) const;

    // ---- Start, menu bar, output ----
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool enabled);
    const std::optional<QString>& launchAtLoginError() const { return launchAtLoginError_; }
    bool showStatusItem() const { return showStatusItem_; }
    void setShowStatusItem(bool visible);
    bool autoPaste() const { return autoPaste_; }
    void setAutoPaste(bool enabled);

    // ---- Hotkeys ----
    HotkeyConfiguration hotkeyConfiguration() const { return hotkeyConfiguration_; }
    // A combination without a modifier other than Shift is refused: the previous one stays.
    void setHotkeyConfiguration(const HotkeyConfiguration& configuration);
    HotkeyConfiguration translationHotkeyConfiguration() const {
        return translationHotkeyConfiguration_;
    }
    void setTranslationHotkeyConfiguration(const HotkeyConfiguration& configuration);
    TranslationComposerCommitShortcut translationComposerCommitShortcut() const {
        return translationComposerCommitShortcut_;
    }
    void setTranslationComposerCommitShortcut(TranslationComposerCommitShortcut shortcut);

    // ---- Microphone ----
    const QString& audioInputDeviceId() const { return audioInputDeviceId_; }
    void setAudioInputDeviceId(const QString& id);
    const QList<AudioInputDevice>& audioInputDevices() const { return audioInputDevices_; }
    // Reads the microphones again. A stored microphone that is gone falls back to the system
    // default, stored; while the sound server cannot be asked the system default is shown and
    // nothing is stored, so the user's choice survives a server that is down.
    void refreshAudioInputDevices();

    // ---- Languages ----
    DisplayLanguage displayLanguage() const { return displayLanguage_; }
    void setDisplayLanguage(DisplayLanguage language);
    DisplayLanguage displayLanguageAtOpen() const { return displayLanguageAtOpen_; }
    const std::optional<QString>& relaunchErrorMessage() const { return relaunchErrorMessage_; }
    void relaunchApp();
    SpeechRecognitionLocale sttLocale() const { return sttLocale_; }
    void setSttLocale(SpeechRecognitionLocale locale);
    // The speech language resolved against the system's preferred languages.
    Locale resolvedSpeechLocale() const;
    // Whether the recogniser of this system can listen to the language at all (with or
    // without its model installed); asked anew at each call.
    bool isSpeechLanguageRecognisable(SpeechRecognitionLocale locale) const;

    // ---- History switches ----
    bool saveHistory() const { return saveHistory_; }
    void setSaveHistory(bool enabled);
    bool focusedTextContext() const { return focusedTextContext_; }
    void setFocusedTextContext(bool enabled);
    HistoryRetentionPeriod historyRetentionPeriod() const { return historyRetentionPeriod_; }
    void setHistoryRetentionPeriod(HistoryRetentionPeriod period);

    // ---- Translation languages ----
    const TranslationLanguagePair& translationLanguagePair() const {
        return translationLanguagePair_;
    }
    const QList<TranslationLanguage>& availableTranslationLanguages() const {
        return availableTranslationLanguages_;
    }
    const std::optional<TranslationPairStatus>& translationPairStatus() const {
        return translationPairStatus_;
    }
    // While any model preparation of this window runs.
    bool translationDownloading() const { return runningTranslationPreparations_ > 0; }
    const std::optional<QString>& translationError() const { return translationError_; }
    // Each choice shows at once; its model is checked and prepared before it is stored. Only
    // the latest choice stores, reverts (to the stored pair) or reports.
    void selectTranslationLanguageA(const TranslationPairLanguage& language);
    void selectTranslationLanguageB(TranslationLanguage language);
    std::optional<ResolvedTranslationLanguagePair> resolvedTranslationDirection() const;
    QCoro::Task<void> refreshTranslationPairStatus();
    QCoro::Task<void> validateTranslationPairForCurrentSttLocale();
    // The pair stored now, which the tray menu may have changed while the window was closed.
    void reloadStoredTranslationPair();

    // ---- Speech model ----
    bool speechModelInstalled() const { return speechModelInstalled_; }
    bool speechModelDownloading() const { return speechModelDownloading_; }
    const std::optional<QString>& speechModelError() const { return speechModelError_; }
    // An answer for a speech language that is no longer chosen is dropped.
    QCoro::Task<void> checkSpeechModel();
    // Returns at once while a download runs.
    QCoro::Task<void> downloadSpeechModel();

    // ---- Privacy: history data and diagnostics ----
    const std::optional<QString>& databaseErrorMessage() const { return databaseErrorMessage_; }
    void refreshDatabaseStatus();
    // Deletes every dictation of the history and the dismissed correction candidates.
    void deleteAllData();
    // The failure of the last deletion; cleared by one that succeeds.
    const std::optional<QString>& deleteErrorMessage() const { return deleteErrorMessage_; }
    bool isExportingDiagnostics() const { return isExportingDiagnostics_; }
    const std::optional<QString>& diagnosticsExportMessage() const {
        return diagnosticsExportMessage_;
    }
    bool diagnosticsExportMessageIsError() const { return diagnosticsExportMessageIsError_; }
    QCoro::Task<void> exportDiagnosticsToFile();
    QCoro::Task<void> copyDiagnosticsToClipboard();
    QCoro::Task<QString> buildDiagnosticsText();
    // "Pemroy-diagnostics-yyyyMMdd-HHmmss.txt" in local time.
    static QString diagnosticsFileName(const QDateTime& now);

    // The correction candidates' state lives with the vocabulary tools; deleting the history
    // resets it through this hook.
    std::function<void()> onLearningDataDeleted;

signals:
    void changed();

private:
    // Stores value into member; emits changed() and returns true when it differs.
    template <typename T> bool assign(T& member, const T& value) {
        if (member == value) {
            member = value;
            return false;
        }
        member = value;
        emit changed();
        return true;
    }
    void loadStoredSettings();
    QList<AudioInputDevice> systemDefaultOnly() const;
    void applyHotkey(HotkeyConfiguration& member, const HotkeyConfiguration& configuration,
                     const QString& keyCodeKey, const QString& modifierFlagsKey,
                     void (ApplicationEvents::*announce)());
    QString describe(std::exception_ptr error) const;
    void startInitialRefresh();
    void startSpeechLanguageFollowUp();

    // Translation choices.
    void chooseTranslationPair(const TranslationLanguagePair& candidate);
    static QCoro::Task<void> runTranslationChoice(QPointer<SettingsViewModel> self,
                                                  TranslationLanguagePair candidate,
                                                  quint64 choice);
    void revertTranslationChoice(const QString& errorKey);
    std::optional<ResolvedTranslationLanguagePair>
    resolve(const TranslationLanguagePair& pair) const;
    void setTranslationPairStatus(std::optional<TranslationPairStatus> status);
    void setTranslationError(std::optional<QString> message);
    void beginTranslationPreparation();
    void endTranslationPreparation();

    void setDiagnosticsResult(const QString& message, bool isError);

    Logger log_{QStringLiteral("SettingsViewModel")};
    const Services services_;

    bool launchAtLogin_ = false;
    std::optional<QString> launchAtLoginError_;
    bool showStatusItem_ = true;
    bool autoPaste_ = true;
    QString audioInputDeviceId_ = AudioInputDevice::kSystemDefaultId;
    QList<AudioInputDevice> audioInputDevices_;
    HotkeyConfiguration hotkeyConfiguration_;
    HotkeyConfiguration translationHotkeyConfiguration_;
    TranslationComposerCommitShortcut translationComposerCommitShortcut_{};
    DisplayLanguage displayLanguage_ = DisplayLanguage::system;
    DisplayLanguage displayLanguageAtOpen_ = DisplayLanguage::system;
    std::optional<QString> relaunchErrorMessage_;
    SpeechRecognitionLocale sttLocale_ = SpeechRecognitionLocale::automatic;

    TranslationLanguagePair translationLanguagePair_;
    QList<TranslationLanguage> availableTranslationLanguages_;
    std::optional<TranslationPairStatus> translationPairStatus_;
    int runningTranslationPreparations_ = 0;
    std::optional<QString> translationError_;
    // Numbers the choices: a choice whose number is no longer the latest only finishes.
    quint64 latestTranslationChoice_ = 0;
    bool translationChoicePending_ = false;

    bool speechModelInstalled_ = false;
    bool speechModelDownloading_ = false;
    std::optional<QString> speechModelError_;

    bool saveHistory_ = false;
    bool focusedTextContext_ = false;
    HistoryRetentionPeriod historyRetentionPeriod_ = HistoryRetentionPeriod::thirtyDays;

    std::optional<QString> databaseErrorMessage_;
    std::optional<QString> deleteErrorMessage_;
    bool isExportingDiagnostics_ = false;
    std::optional<QString> diagnosticsExportMessage_;
    bool diagnosticsExportMessageIsError_ = false;
};

} // namespace pemroy
