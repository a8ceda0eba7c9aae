#include "ui/settings/settings_window_controller.h"

#include "ui/settings/mention_repository_settings.h"
#include "ui/settings/settings_coding_pane.h"
#include "ui/settings/settings_engine_pane.h"
#include "ui/settings/settings_general_pane.h"
#include "ui/settings/settings_privacy_pane.h"
#include "ui/settings/settings_window.h"
#include "ui/window_centering.h"

#include <algorithm>

namespace pemroy {
namespace {

constexpr int kGeneralHeight = 800;
constexpr int kEngineHeight = 380;
constexpr int kPrivacyHeight = 600;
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
      rowFormatter_(services_.viewModel.localizer, applicationNames_) {}

SettingsWindowController::~SettingsWindowController() = default;

void SettingsWindowController::addTab(ExtraTab tab) {
    extraTabs_.append(std::move(tab));
}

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
    window_->insertTab(codingTab,
                       {label("settings.tab.coding"), kCodingHeight, makeCodingPane(model)});
    QList<ExtraTab> extras = extraTabs_;
    std::stable_sort(extras.begin(), extras.end(),
                     [](const ExtraTab& a, const ExtraTab& b) { return a.index < b.index; });
    for (const ExtraTab& extra : extras) {
        window_->insertTab(extra.index, {localizer.text(extra.labelKey, labelLanguage),
                                         extra.contentHeight, extra.makePane(model)});
    }
    window_->selectTab(generalTab);
}

} // namespace pemroy
