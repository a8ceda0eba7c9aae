#include "ui/settings/settings_window_controller.h"

#include "ui/settings/mention_repository_settings.h"
#include "ui/settings/settings_coding_pane.h"
#include "ui/settings/settings_engine_pane.h"
#include "ui/settings/settings_general_pane.h"
#include "ui/settings/settings_privacy_pane.h"
#include "ui/settings/settings_vocabulary_pane.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/vocabulary_settings.h"
#include "ui/window_centering.h"

namespace pemroy {
namespace {

constexpr int kGeneralHeight = 800;
constexpr int kEngineHeight = 380;
constexpr int kPrivacyHeight = 600;
constexpr int kVocabularyHeight = 620;
constexpr int kCodingHeight = 560;

// The Coding tab over the view model's store; its texts follow the window's display language.
QWidget* makeCodingPane(SettingsViewModel& model) {
    auto* mentions =
        new MentionRepositorySettings(model.settingsStore(), model.localizer(), &model);
    mentions->setDisplayLanguage(model.displayLanguage());
    QObject::connect(&model, &SettingsViewModel::changed, mentions,
                     [&model, mentions] { mentions->setDisplayLanguage(model.displayLanguage()); });
    return new SettingsCodingPane(*mentions, model.localizer());
}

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
    viewModel_->reloadStoredTranslationPair();
    centerOnActiveScreen(window_.get());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindowController::makeWindow() {
    viewModel_ = std::make_unique<SettingsViewModel>(services_.viewModel);
    window_ = std::make_unique<SettingsWindow>();
    // The labels stay in the language of this first opening until the next run.
    const DisplayLanguage labelLanguage = viewModel_->displayLanguageAtOpen();
    const Localizer& localizer = services_.viewModel.localizer;
    const auto label = [&](const char* key) {
        return localizer.text(QString::fromLatin1(key), labelLanguage);
    };
    SettingsViewModel& model = *viewModel_;
    window_->insertTab(generalTab, {label("settings.tab.general"), kGeneralHeight,
                                    new SettingsGeneralPane(model, services_.hotkeys)});
    window_->insertTab(engineTab, {label("settings.tab.engine"), kEngineHeight,
                                   new SettingsEnginePane(model, services_.languageModel)});
    window_->insertTab(privacyTab, {label("settings.tab.privacy"), kPrivacyHeight,
                                    new SettingsPrivacyPane(model, rowFormatter_)});
    window_->insertTab(vocabularyTab, {label("settings.tab.vocabulary"), kVocabularyHeight,
                                       makeVocabularyPane(model)});
    window_->insertTab(codingTab,
                       {label("settings.tab.coding"), kCodingHeight, makeCodingPane(model)});
    window_->selectTab(generalTab);
}

// The Vocabulary tab: its settings belong to the view model and write any held-back change
// when they go; deleting the learning data also empties the candidates shown.
QWidget* SettingsWindowController::makeVocabularyPane(SettingsViewModel& model) {
    auto* vocabulary =
        new VocabularySettings(model.settingsStore(), model.database(), suggestionProvider_,
                               vocabularyApplications_, model.localizer(), &model);
    model.onLearningDataDeleted = [vocabulary] { vocabulary->clearCorrectionCandidates(); };
    auto* pane = new SettingsVocabularyPane(*vocabulary, model.localizer());
    connect(&model, &SettingsViewModel::changed, pane,
            [&model, pane, shown = model.displayLanguage()]() mutable {
                if (model.displayLanguage() != shown) {
                    shown = model.displayLanguage();
                    pane->retranslate();
                }
                // Another speech language may be one the language model does not know.
                pane->showSuggestionAvailability();
            });
    return pane;
}

} // namespace pemroy
