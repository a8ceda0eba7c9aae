#pragma once

#include "core/history/history_row_formatter.h"
#include "core/localization/localizer.h"
#include "core/settings/language_settings_view_model.h"
#include "core/settings/privacy_settings_view_model.h"
#include "core/storage/database.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pemroy {

class HistoryListView;

// The Privacy tab: what stays on this computer, the focused-field context, keeping the history
// and for how long, the history browser, deleting the history and the learned data, and the
// diagnostics report saved to a file or copied. Redrawn whenever its view models change; the
// database status is read again each time the tab is shown.
class SettingsPrivacyPane : public QWidget {
    Q_OBJECT

public:
    // The history browser reads database.
    SettingsPrivacyPane(LanguageSettingsViewModel& languages, PrivacySettingsViewModel& privacy,
                        Database& database, const Localizer& localizer,
                        const HistoryRowFormatter& rowFormatter, QWidget* parent = nullptr);
    ~SettingsPrivacyPane() override;

    // Asks before deleting; tests answer in its place.
    std::function<bool()> confirmDeletion;
    // The history browser while it is open.
    HistoryListView* historyView() const { return historyView_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildDataSections(QVBoxLayout* column);
    void buildDiagnostics(QVBoxLayout* column);
    void refresh();
    QString text(const char* key) const;
    bool askToDelete();
    void openHistory();

    LanguageSettingsViewModel& languages_;
    PrivacySettingsViewModel& privacy_;
    Database& database_;
    const Localizer& localizer_;
    const HistoryRowFormatter& rowFormatter_;
    HistoryListView* historyView_ = nullptr;

    QGroupBox* scopeSection_ = nullptr;
    QLabel* localProcessing_ = nullptr;
    QLabel* localProcessingHint_ = nullptr;
    QCheckBox* focusedTextContext_ = nullptr;
    QLabel* focusedTextContextHint_ = nullptr;
    QGroupBox* storageSection_ = nullptr;
    QCheckBox* saveHistory_ = nullptr;
    QLabel* saveHistoryHint_ = nullptr;
    QLabel* retentionLabel_ = nullptr;
    QComboBox* retention_ = nullptr;
    QLabel* retentionHint_ = nullptr;
    QLabel* databaseError_ = nullptr;
    QPushButton* showHistory_ = nullptr;
    QGroupBox* managementSection_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
    QLabel* deleteError_ = nullptr;
    QGroupBox* diagnosticsSection_ = nullptr;
    QLabel* diagnosticsHint_ = nullptr;
    QPushButton* exportFile_ = nullptr;
    QPushButton* copyToClipboard_ = nullptr;
    QProgressBar* exporting_ = nullptr;
    QLabel* diagnosticsResult_ = nullptr;
};

} // namespace pemroy
