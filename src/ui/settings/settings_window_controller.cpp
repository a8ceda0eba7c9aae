#include "ui/settings/settings_window_controller.h"

#include "core/settings/mention_repository_settings.h"
#include "core/settings/vocabulary_settings.h"
#include "ui/settings/diagnostics_save_dialog.h"
#include "ui/settings/settings_coding_pane.h"
#include "ui/settings/settings_engine_pane.h"
#include "ui/settings/settings_general_pane.h"
#include "ui/settings/settings_privacy_pane.h"
#include "ui/settings/settings_vocabulary_pane.h"
#include "ui/settings/settings_window.h"
#include "ui/window_centering.h"

namespace pemroy {
namespace {

constexpr int kGeneralHeight = 800;
constexpr int kEngineHeight = 380;
constexpr int kPrivacyHeight = 600;
constexpr int kVocabularyHeight = 620;
constexpr int kCodingHeight = 560;

} // namespace

SettingsWindowController::SettingsWindowController(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      applicationNames_(services_.applicationDirectories),
      rowFormatter_(services_.viewModel.localizer, applicationNames_),
      suggestionProvider_(services_.languageModel),
      vocabularyApplications_(services_.applicationDirectories) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::show() {
    if (!window_) {
        makeWindow();
    }
    log_.notice(QStringLiteral("Settings window show requested (isVisible=%{public}d)"),
                window_->isVisible() ? 1 : 0);
    // The tray menu may have chosen another pair while the window was hidden.
    viewModels_->translation().reloadStoredTranslationPair();
    // A hotkey refused at the start may be free by now: the tab shows how it stands.
    viewModels_->general().retryMissingHotkeys();
    // So may the desktop's accessibility, where its changes are not announced.
    viewModels_->accessibility().refresh();
    centerOnActiveScreen(window_.get());
    // A window the window manager minimised takes neither show() nor an activation (X hands
    // the focus only to a mapped window): it is brought back first. Kept hidden, it would also
    // come back minimised at its next showing.
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::makeWindow() {
    SettingsViewModels::Services services = services_.viewModel;
    if (!services.chooseSaveFile) {
        services.chooseSaveFile = chooseDiagnosticsSaveFile;
    }
    viewModels_ = std::make_unique<SettingsViewModels>(services);
    window_ = std::make_unique<SettingsWindow>();
    LanguageSettingsViewModel& languages = viewModels_->languages();
    // The labels stay in the language of this first opening until the next run.
    const DisplayLanguage labelLanguage = languages.displayLanguageAtOpen();
    const Localizer& localizer = services.localizer;
    const auto label = [&](const char* key) {
        return localizer.text(QString::fromLatin1(key), labelLanguage);
    };
    window_->insertTab(
        generalTab,
        {label("settings.tab.general"), kGeneralHeight,
         new SettingsGeneralPane(languages, viewModels_->general(), viewModels_->translation(),
                                 viewModels_->accessibility(), localizer, services_.hotkeys)});
    connect(&viewModels_->accessibility(),
            &AccessibilitySettingsViewModel::desktopSettingsRequested, this,
            &SettingsWindowController::accessibilitySettingsRequested);
    window_->insertTab(engineTab, {label("settings.tab.engine"), kEngineHeight,
                                   new SettingsEnginePane(languages, viewModels_->engine(),
                                                          services_.languageModel)});
    window_->insertTab(privacyTab,
                       {label("settings.tab.privacy"), kPrivacyHeight,
                        new SettingsPrivacyPane(languages, viewModels_->privacy(),
                                                services.database, localizer, rowFormatter_)});
    window_->insertTab(vocabularyTab,
                       {label("settings.tab.vocabulary"), kVocabularyHeight, makeVocabularyPane()});
    window_->insertTab(codingTab, {label("settings.tab.coding"), kCodingHeight, makeCodingPane()});
    window_->selectTab(generalTab);
}

// The Vocabulary tab: its settings belong to the view models and write any held-back change
// when they go; deleting the learning data also empties the candidates shown.
QWidget* SettingsWindowController::makeVocabularyPane() {
    const SettingsViewModels::Services& services = services_.viewModel;
    LanguageSettingsViewModel& languages = viewModels_->languages();
    auto* vocabulary =
        new VocabularySettings(services.settings, services.database, suggestionProvider_,
                               vocabularyApplications_, services.localizer, viewModels_.get());
    connect(&viewModels_->privacy(), &PrivacySettingsViewModel::learningDataDeleted, vocabulary,
            &VocabularySettings::clearCorrectionCandidates);
    auto* pane = new SettingsVocabularyPane(*vocabulary, services.localizer);
    connect(&languages, &LanguageSettingsViewModel::changed, pane,
            [&languages, pane, shown = languages.displayLanguage()]() mutable {
                if (languages.displayLanguage() != shown) {
                    shown = languages.displayLanguage();
                    pane->retranslate();
                }
                // Another speech language may be one the language model does not know.
                pane->showSuggestionAvailability();
            });
    return pane;
}

// The Coding tab over the settings store; its texts follow the window's display language.
QWidget* SettingsWindowController::makeCodingPane() {
    const SettingsViewModels::Services& services = services_.viewModel;
    LanguageSettingsViewModel& languages = viewModels_->languages();
    auto* mentions =
        new MentionRepositorySettings(services.settings, services.localizer, viewModels_.get());
    mentions->setDisplayLanguage(languages.displayLanguage());
    connect(&languages, &LanguageSettingsViewModel::changed, mentions,
            [&languages, mentions] { mentions->setDisplayLanguage(languages.displayLanguage()); });
    return new SettingsCodingPane(*mentions, services.localizer);
}

} // namespace pemroy
