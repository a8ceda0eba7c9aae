#pragma once

#include "core/localization/display_language.h"
#include "core/settings/language_settings_view_model.h"
#include "core/storage/database.h"
#include "core/storage/history_retention_period.h"
#include "core/storage/settings_store.h"
#include "platform/interface/pasteboard.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// The Privacy tab: the focused-field context, keeping the history and for how long, the
// history's state and its deletion with the learned data, and the diagnostics report saved to
// a file or copied. Each switch is saved the moment it changes. Main thread only.
class PrivacySettingsViewModel : public QObject {
    Q_OBJECT

public:
    // The diagnostics report, as one text in the given display language.
    using DiagnosticsReportSource = std::function<QCoro::Task<QString>(DisplayLanguage)>;
    // Asks the user where to save a file: the chosen path, or none when cancelled. An unset
    // chooser counts as cancelled.
    using SaveFileChooser =
        std::function<std::optional<QString>(const QString& title, const QString& proposedName)>;

    struct Services {
        SettingsStore& settings;
        Database& database;
        Pasteboard& pasteboard;
        DiagnosticsReportSource makeDiagnosticsReport;
        SaveFileChooser chooseSaveFile;
    };

    // Texts and the report are made in the display language that languages holds then.
    PrivacySettingsViewModel(Services services, const LanguageSettingsViewModel& languages,
                             QObject* parent = nullptr);

    // ---- History switches ----
    bool saveHistory() const { return saveHistory_; }
    void setSaveHistory(bool enabled);
    bool focusedTextContext() const { return focusedTextContext_; }
    void setFocusedTextContext(bool enabled);
    HistoryRetentionPeriod historyRetentionPeriod() const { return historyRetentionPeriod_; }
    void setHistoryRetentionPeriod(HistoryRetentionPeriod period);

    // ---- History data ----
    const std::optional<QString>& databaseErrorMessage() const { return databaseErrorMessage_; }
    void refreshDatabaseStatus();
    // Deletes every dictation of the history and the dismissed correction candidates.
    void deleteAllData();
    // The failure of the last deletion; cleared by one that succeeds.
    const std::optional<QString>& deleteErrorMessage() const { return deleteErrorMessage_; }

    // ---- Diagnostics ----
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

signals:
    void changed();
    // The history and the dismissed candidates were deleted: the correction candidates learnt
    // from them are gone too.
    void learningDataDeleted();

private:
    template <typename T> bool assign(T& member, const T& value);
    void setDiagnosticsResult(const QString& message, bool isError);

    // The settings window's log category, which all its view models share.
    Logger log_{QStringLiteral("SettingsViewModel")};
    const Services services_;
    const LanguageSettingsViewModel& languages_;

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
