#pragma once

#include "core/history/application_names.h"
#include "core/history/history_row_formatter.h"
#include "core/history/language_model_suggestion_provider.h"
#include "core/settings/settings_view_models.h"
#include "core/settings/vocabulary_application_reader.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/interface/language_model.h"
#include "platform/support/logger.h"

#include <QObject>

#include <memory>

namespace pemroy {

class SettingsWindow;

// Owns the settings window: built with its view models on the first show() and kept,
// hidden when closed, for the rest of the run, so reopening shows the same tab and values.
// Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    // Where each tab stands.
    enum TabIndex {
        generalTab = 0,
        engineTab = 1,
        privacyTab = 2,
        vocabularyTab = 3,
        codingTab = 4
    };

    struct Services {
        // An unset save-file chooser is the desktop's save dialog.
        SettingsViewModels::Services viewModel;
        HotkeyBackend& hotkeys;
        LanguageModel& languageModel;
        // Where desktop entries are looked up to name applications in the history browser.
        QStringList applicationDirectories;
    };

    explicit SettingsWindowController(Services services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Builds the window on the first call; then registers the hotkeys that are missing once
    // more, centres the window on the screen under the pointer and brings it to the front.
    void show();

    // Null until the first show().
    SettingsWindow* window() const { return window_.get(); }
    SettingsViewModels* viewModels() const { return viewModels_.get(); }

signals:
    // The accessibility could not be turned on from the General tab: the desktop's settings
    // are to be opened.
    void accessibilitySettingsRequested();

private:
    void makeWindow();
    QWidget* makeVocabularyPane();
    QWidget* makeCodingPane();

    Logger log_{QStringLiteral("SettingsWindowController")};
    Services services_;
    ApplicationNames applicationNames_;
    HistoryRowFormatter rowFormatter_;
    LanguageModelSuggestionProvider suggestionProvider_;
    VocabularyApplicationReader vocabularyApplications_;
    std::unique_ptr<SettingsViewModels> viewModels_;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace pemroy
