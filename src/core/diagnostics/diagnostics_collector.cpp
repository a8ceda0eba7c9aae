/*
 * Builds the diagnostics snapshot by asking each service for its present state. collect() runs the
 * parts in turn and fills one DiagnosticsInfo; the helpers each return one part of it. The stored
 * speech locale is read once and passed to the parts that need it, so they all describe the same
 * choice. The database part handles exceptions itself and falls back to fewer values.
 */
#include "core/diagnostics/diagnostics_collector.h"

#include "core/coding/settings_keys.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "platform/support/app_identity.h"
#include "platform/support/build_configuration.h"

#include <algorithm>

namespace pemroy {
namespace {

using DatabaseInfo = DiagnosticsInfo::DatabaseInfo;

// Each stored string that is the raw value of a case becomes one record, ascending by raw
// value.
template <typename Record, typename Parse>
QList<Record> countRecords(const QHash<QString, qint64>& counts, Parse parse) {
    // The raw string travels beside its record because the sort needs it, and a QHash iterates in
    // no dependable order.
    QList<std::pair<QString, Record>> keyed;
    for (auto entry = counts.cbegin(); entry != counts.cend(); ++entry) {
        // Strings that do not parse are left out, so the counts in the result can add up to less
        // than those passed in.
        if (const auto value = parse(entry.key())) {
            keyed.append({entry.key(), Record{*value, entry.value()}});
        }
    }
    // Hash keys are unique, so no two entries tie and the order is the same on each run.
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Record> records;
    for (const auto& [raw, record] : keyed) {
        records.append(record);
    }
    return records;
}

// The version falls back to "-" when empty, and the build field is "-" in every case.
DiagnosticsInfo::AppInfo appInfo() {
    const QString version = BuildConfiguration::applicationVersion();
    return {version.isEmpty() ? QStringLiteral("-") : version, QStringLiteral("-"),
            kApplicationIdentifier};
}

} // namespace

DatabaseInfo::QualityMetricsInfo
qualityMetricsInfo(const QHash<QString, qint64>& guardOutcomes,
                   const QHash<QString, qint64>& guardReasons,
                   const QHash<QString, qint64>& formattingSkipReasons) {
    return {
        countRecords<DatabaseInfo::GuardOutcomeCount>(guardOutcomes, guardOutcomeFromRaw),
        countRecords<DatabaseInfo::GuardReasonCount>(guardReasons, guardReasonFromRaw),
        countRecords<DatabaseInfo::FormattingSkipReasonCount>(formattingSkipReasons,
                                                              formattingSkipReasonFromRaw),
    };
}

DiagnosticsCollector::DiagnosticsCollector(Services services) : services_(services) {}

// Nothing in the body is awaited, so once started it runs to its end without suspending. The date
// is taken by value, which gives the coroutine its own copy.
QCoro::Task<DiagnosticsInfo> DiagnosticsCollector::collect(QDateTime now) const {
    DiagnosticsInfo info;
    info.generatedAt = now;
    info.permissions = permissionsInfo();
    // Read before the parts that use it: the language model status, the speech model and the
    // settings.
    const SpeechRecognitionLocale locale = storedSpeechLocale();
    info.languageModelStatus =
        LanguageModelTextProcessor::status(services_.languageModel, Locale(toRaw(locale)));
    info.speechModel = speechModelInfo(locale);
    info.database = databaseInfo();
    info.logs = DiagnosticsLogCollector(services_.logStore)
                    .collectRecentLogs(DiagnosticsLogCollector::kWindowMinutes,
                                       DiagnosticsLogCollector::kMaxEntries, now);
    info.app = appInfo();
    info.system = services_.systemFacts.systemInfo();
    info.hotkey.configuration = services_.settings.hotkeyConfiguration();
    // Without a manager the optional stays empty, which the formatter words as unknown; false
    // would claim that registration had been checked.
    if (services_.hotkeyManager != nullptr) {
        info.hotkey.isRegistered = services_.hotkeyManager->isDictationHotkeyRegistered();
    }
    info.settings = settingsInfo(locale);
    co_return info;
}

// The third value comes from a yes-or-no question, so it is granted or denied and never unknown or
// restricted.
DiagnosticsInfo::PermissionsInfo DiagnosticsCollector::permissionsInfo() const {
    return {
        services_.permissions.currentMicrophoneStatus(),
        services_.permissions.currentAccessibilityStatus(),
        services_.systemFacts.keyboardEventsAvailable() ? PermissionStatus::granted
                                                        : PermissionStatus::denied,
    };
}

SpeechRecognitionLocale DiagnosticsCollector::storedSpeechLocale() const {
    return storedSpeechRecognitionLocale(services_.settings.defaults());
}

DiagnosticsInfo::SpeechModelInfo
DiagnosticsCollector::speechModelInfo(SpeechRecognitionLocale locale) const {
    QStringList installed = services_.speechEngine.installedLocales();
    // Sorted for the report's list; the lookup below does not depend on the order.
    std::sort(installed.begin(), installed.end());
    // The automatic choice names no locale, so it is never reported as installed.
    const bool selectedInstalled = installed.contains(toRaw(locale));
    return {locale, selectedInstalled, installed};
}

DiagnosticsInfo::SettingsInfo
DiagnosticsCollector::settingsInfo(SpeechRecognitionLocale locale) const {
    const UserDefaults& defaults = services_.settings.defaults();
    // The fields are filled by position. Three booleans stand in a row, so swapping two of them
    // here or in the struct would still compile and report the wrong setting.
    return {
        storedDisplayLanguage(defaults),
        locale,
        defaults.boolForKey(settings_keys::autoPaste),
        defaults.boolForKey(settings_keys::launchAtLogin),
        defaults.boolForKey(settings_keys::saveHistory),
        services_.settings.historyRetentionPeriod(),
        static_cast<qint64>(services_.settings.vocabularyDocument().globalVocabulary.size()),
    };
}

// Tries for the complete set of figures first and settles for the session count alone when that
// throws. An absent count therefore means that both attempts failed, while 0 means an empty
// history.
DatabaseInfo DiagnosticsCollector::databaseInfo() const {
    Database& database = services_.database;
    DatabaseInfo info;
    try {
        // The four queries go into locals before info is touched, so one that throws leaves no
        // partial set of metrics behind.
        const qint64 count = database.sessionRowCount();
        const QHash<QString, qint64> outcomes = database.groupedCounts(OutcomeColumn::guardOutcome);
        const QHash<QString, qint64> reasons = database.groupedCounts(OutcomeColumn::guardReason);
        const QHash<QString, qint64> skips =
            database.groupedCounts(OutcomeColumn::formattingSkipReason);
        info.sessionCount = count;
        info.qualityMetrics = qualityMetricsInfo(outcomes, reasons, skips);
        info.hasLastError = database.lastError().has_value();
        return info;
    } catch (const std::exception&) {
        // The counts are dropped together; the plain count is tried once more on its own.
    }
    // If only a grouped query failed, the plain count can still succeed here; qualityMetrics stays
    // absent.
    try {
        info.sessionCount = database.sessionRowCount();
    } catch (const std::exception&) {
        info.sessionCount.reset();
    }
    // Asked after the attempts above, so the flag reflects the database's state once they have
    // run.
    info.hasLastError = database.lastError().has_value();
    return info;
}

} // namespace pemroy
