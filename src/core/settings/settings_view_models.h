#pragma once

#include "core/settings/accessibility_settings_view_model.h"
#include "core/settings/engine_settings_view_model.h"
#include "core/settings/general_settings_view_model.h"
#include "core/settings/language_settings_view_model.h"
#include "core/settings/privacy_settings_view_model.h"
#include "core/settings/translation_settings_view_model.h"

#include <QObject>

namespace pemroy {

// The view models behind the settings window's tabs, made together when the window is first
// shown: each loads its settings when it is made and saves each edit the moment it is made
// (there is no Save button). Holds what runs across tabs: the first look at the speech model
// and the translation pair, and, when the speech language changes, checking its model and
// preparing the pair that follows it. Main thread only.
class SettingsViewModels : public QObject {
    Q_OBJECT

public:
    struct Services {
        SettingsStore& settings;
        const Localizer& localizer;
        ApplicationEvents& events;
        // The program's hotkeys: whether they work, and registering the missing ones again.
        HotkeyManager& hotkeys;
        const SystemLanguages& systemLanguages;
        LoginItemService& loginItem;
        const AppRelauncher& relauncher;
        GeneralSettingsViewModel::MicrophoneLister listMicrophones;
        const SpeechModelManager& speechModels;
        TranslationService& translationService;
        const TranslationModelAvailability& translationAvailability;
        Database& database;
        Pasteboard& pasteboard;
        PrivacySettingsViewModel::DiagnosticsReportSource makeDiagnosticsReport;
        PrivacySettingsViewModel::SaveFileChooser chooseSaveFile;
        // Whether the access to the programs' fields is on, and turning it on.
        PermissionManager& permissions;
    };

    explicit SettingsViewModels(const Services& services, QObject* parent = nullptr);
    ~SettingsViewModels() override;

    // The display and speech languages, which every tab reads.
    LanguageSettingsViewModel& languages() { return languages_; }
    GeneralSettingsViewModel& general() { return general_; }
    TranslationSettingsViewModel& translation() { return translation_; }
    EngineSettingsViewModel& engine() { return engine_; }
    PrivacySettingsViewModel& privacy() { return privacy_; }
    AccessibilitySettingsViewModel& accessibility() { return accessibility_; }

private:
    void startInitialRefresh();
    void startSpeechLanguageFollowUp();

    LanguageSettingsViewModel languages_;
    GeneralSettingsViewModel general_;
    PrivacySettingsViewModel privacy_;
    EngineSettingsViewModel engine_;
    TranslationSettingsViewModel translation_;
    AccessibilitySettingsViewModel accessibility_;
};

} // namespace pemroy
