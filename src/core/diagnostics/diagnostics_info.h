#pragma once

#include "core/localization/display_language.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/models/hotkey_configuration.h"
#include "core/permissions/permission_status.h"
#include "core/processing/cleanup/guard_outcome.h"
#include "core/processing/cleanup/guard_reason.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"
#include "core/storage/history_retention_period.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// What a diagnostics report tells about this installation: facts about the program, the
// system, permissions, models, the hotkey, a few settings, history counts and the program's own
// recent log lines. It never holds dictated or processed text, clipboard contents or the
// vocabulary's terms (the report promises exactly that). Plain values, built whole by the
// collector and only read afterwards.
struct DiagnosticsInfo {
    struct AppInfo {
        // "-" when unknown.
        QString shortVersion;
        QString buildVersion;
        QString bundleIdentifier;

        bool operator==(const AppInfo&) const = default;
    };

    struct SystemInfo {
        QString osVersionString;
        // Absent when it cannot be read.
        std::optional<QString> chipModel;
        std::optional<QString> hardwareModelIdentifier;

        bool operator==(const SystemInfo&) const = default;
    };

    struct PermissionsInfo {
        PermissionStatus microphone = PermissionStatus::unknown;
        PermissionStatus accessibility = PermissionStatus::unknown;
        // Only ever granted or denied.
        PermissionStatus inputMonitoring = PermissionStatus::denied;

        bool operator==(const PermissionsInfo&) const = default;
    };

    struct SpeechModelInfo {
        SpeechRecognitionLocale selectedSttLocale = SpeechRecognitionLocale::automatic;
        // Whether the installed list holds the setting's raw value, so never for automatic.
        bool selectedLocaleInstalled = false;
        // Ascending.
        QStringList installedLocaleIdentifiers;

        bool operator==(const SpeechModelInfo&) const = default;
    };

    struct HotkeyInfo {
        HotkeyConfiguration configuration;
        // Absent: unknown, no hotkey manager was at hand.
        std::optional<bool> isRegistered;

        bool operator==(const HotkeyInfo&) const = default;
    };

    struct SettingsInfo {
        DisplayLanguage displayLanguage = DisplayLanguage::system;
        SpeechRecognitionLocale sttLocale = SpeechRecognitionLocale::automatic;
        bool autoPaste = false;
        bool launchAtLogin = false;
        bool saveHistory = false;
        HistoryRetentionPeriod historyRetentionPeriod = HistoryRetentionPeriod::thirtyDays;
        qint64 globalVocabularyCount = 0;

        bool operator==(const SettingsInfo&) const = default;
    };

    struct DatabaseInfo {
        struct GuardOutcomeCount {
            GuardOutcome outcome = GuardOutcome::accepted;
            qint64 count = 0;

            bool operator==(const GuardOutcomeCount&) const = default;
        };
        struct GuardReasonCount {
            GuardReason reason = GuardReason::emptyOutput;
            qint64 count = 0;

            bool operator==(const GuardReasonCount&) const = default;
        };
        struct FormattingSkipReasonCount {
            FormattingSkipReason reason = FormattingSkipReason::transcriptTooLong;
            qint64 count = 0;

            bool operator==(const FormattingSkipReasonCount&) const = default;
        };
        // Each list holds at most one record per case, only for stored cases, ascending by
        // raw value.
        struct QualityMetricsInfo {
            QList<GuardOutcomeCount> guardOutcomeCounts;
            QList<GuardReasonCount> guardReasonCounts;
            QList<FormattingSkipReasonCount> formattingSkipReasonCounts;

            bool operator==(const QualityMetricsInfo&) const = default;
        };

        bool hasLastError = false;
        // Absent when counting fails.
        std::optional<qint64> sessionCount;
        // Absent when any of the counts fails.
        std::optional<QualityMetricsInfo> qualityMetrics;

        bool operator==(const DatabaseInfo&) const = default;
    };

    struct LogsInfo {
        qint64 windowMinutes = 0;
        qint64 maxEntries = 0;
        // Oldest first, at most maxEntries.
        QStringList lines;
        // Later entries of the window were left out; only when collection succeeded.
        bool truncated = false;
        bool collectionSucceeded = false;

        bool operator==(const LogsInfo&) const = default;
    };

    // When the report was asked for.
    QDateTime generatedAt;
    AppInfo app;
    SystemInfo system;
    PermissionsInfo permissions;
    LanguageModelStatus languageModelStatus = LanguageModelStatus::modelNotReady;
    SpeechModelInfo speechModel;
    HotkeyInfo hotkey;
    SettingsInfo settings;
    DatabaseInfo database;
    LogsInfo logs;
};

} // namespace pemroy
