#pragma once

#include "core/diagnostics/diagnostics_info.h"
#include "core/diagnostics/diagnostics_log_collector.h"
#include "core/diagnostics/system_facts_reader.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/permissions/permission_manager.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "platform/interface/language_model.h"
#include "platform/interface/speech_engine.h"
#include "platform/support/log_store.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

namespace pemroy {

// Fills one diagnostics snapshot. It never fails: whatever cannot be read becomes an absent
// value or a placeholder, which the report words itself. It only looks: permissions are read
// without being recorded or announced, so building a report never makes the program
// re-register its hotkeys. Main thread only.
class DiagnosticsCollector {
public:
    struct Services {
        const SettingsStore& settings;
        Database& database;
        // Null when no hotkey manager is at hand: the registration is then unknown.
        const HotkeyManager* hotkeyManager = nullptr;
        const PermissionManager& permissions;
        const SpeechEngine& speechEngine;
        const LanguageModel& languageModel;
        const SystemFactsReader& systemFacts;
        // Null: the log cannot be read.
        const LogStore* logStore = nullptr;
    };

    explicit DiagnosticsCollector(Services services);

    // `now` is the moment the report was asked for; it is stored as given and bounds the
    // log window.
    QCoro::Task<DiagnosticsInfo> collect(QDateTime now) const;

private:
    DiagnosticsInfo::PermissionsInfo permissionsInfo() const;
    DiagnosticsInfo::SpeechModelInfo speechModelInfo(SpeechRecognitionLocale locale) const;
    DiagnosticsInfo::SettingsInfo settingsInfo(SpeechRecognitionLocale locale) const;
    DiagnosticsInfo::DatabaseInfo databaseInfo() const;
    SpeechRecognitionLocale storedSpeechLocale() const;

    Services services_;
};

// The raw strings counted in the history, turned into the report's records: strings that
// name no case are dropped; each list is ascending by raw value.
DiagnosticsInfo::DatabaseInfo::QualityMetricsInfo
qualityMetricsInfo(const QHash<QString, qint64>& guardOutcomes,
                   const QHash<QString, qint64>& guardReasons,
                   const QHash<QString, qint64>& formattingSkipReasons);

} // namespace pemroy
