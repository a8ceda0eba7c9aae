#pragma once

#include "core/history/application_names.h"
#include "core/history/history_row_formatter.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/interface/language_model.h"
#include "platform/support/logger.h"
#include "ui/settings/settings_view_model.h"

#include <QObject>

#include <functional>
#include <memory>

namespace pemroy {

class SettingsWindow;

// Owns the settings window: built with its one view model on the first show() and kept,
// hidden when closed, for the rest of the run, so reopening shows the same tab and values.
// Main thread only.
class SettingsWindowController : public QObject {
    Q_OBJECT

public:
    // Where each tab stands; the vocabulary and coding tabs come in through addTab().
    enum TabIndex {
        generalTab = 0,
        engineTab = 1,
        privacyTab = 2,
        vocabularyTab = 3,
        codingTab = 4
    };

    struct Services {
        SettingsViewModel::Services viewModel;
        HotkeyBackend& hotkeys;
        const LanguageModel& languageModel;
        // Where desktop entries are looked up to name applications in the history browser.
        QStringList applicationDirectories;
    };

    // A further tab: made with the window's view model when the window is built.
    struct ExtraTab {
        int index = 0;
        QString labelKey;
        int contentHeight = 0;
        std::function<QWidget*(SettingsViewModel&)> makePane;
    };

    explicit SettingsWindowController(Services services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    // Adds a tab to the window; call before the first show().
    void addTab(ExtraTab tab);
    // Builds the window on the first call; then centres it on the screen under the pointer
    // and brings it to the front.
    void show();

    // Null until the first show().
    SettingsWindow* window() const { return window_.get(); }
    SettingsViewModel* viewModel() const { return viewModel_.get(); }

private:
    void makeWindow();

    Logger log_{QStringLiteral("SettingsWindowController")};
    Services services_;
    QList<ExtraTab> extraTabs_;
    ApplicationNames applicationNames_;
    HistoryRowFormatter rowFormatter_;
    std::unique_ptr<SettingsViewModel> viewModel_;
    std::unique_ptr<SettingsWindow> window_;
};

} // namespace pemroy
