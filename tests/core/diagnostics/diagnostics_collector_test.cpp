// What one collection reads: settings with their fallbacks, the hotkey's registration, the
// history's counts from real SQLite files, installed speech models, and permissions read
// without announcing anything.
#include "core/coding/settings_keys.h"
#include "core/diagnostics/diagnostics_collector.h"
#include "core/storage/raw_sqlite.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using DatabaseInfo = DiagnosticsInfo::DatabaseInfo;

// A fixed report time, so that generatedAt can be compared exactly and the records' times do not
// depend on the clock.
const QDateTime kNow(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());

// Builds a completed dictation of one second. The number n gives both the id and the age, so n = 3
// is row-3, created three seconds before kNow; each record saved in one database needs its own n.
// The outcome and reasons are plain strings, which lets a test store values that no enumeration
// knows.
SessionRecord dictation(int n, const std::optional<QString>& outcome,
                        const std::optional<QString>& reason,
                        const std::optional<QString>& skip = std::nullopt) {
    SessionRecord record;
    record.id = QStringLiteral("row-%1").arg(n);
    record.createdAt = kNow.addSecs(-n);
    record.durationMs = 1000;
    record.rawText = QStringLiteral("raw");
    record.status = QStringLiteral("completed");
    record.guardOutcome = outcome;
    record.guardReason = reason;
    record.formattingSkipReason = skip;
    return record;
}

// Holds a simulated platform and the objects a collector reads from. Members are built in
// declaration order and several keep company with earlier ones: settings_, localizer_ and
// permissions_ are constructed from platform_ and events_, so those two must stay above them. The
// database and the hotkey manager are left to each test, since their state is often what is being
// tested.
class DiagnosticsCollectorTest : public ::testing::Test {
protected:
    QString databasePath() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

    // Runs one collection to its end by spinning the event loop until the task is ready. A null
    // hotkeys pointer stands for a program without a hotkey manager.
    DiagnosticsInfo collect(Database& database, const HotkeyManager* hotkeys = nullptr) {
        // A named local and not a temporary, because a member coroutine refers to its object for
        // as long as it runs.
        const DiagnosticsCollector collector({settings_, database, hotkeys, permissions_,
                                              *platform_->speechEngine, *platform_->languageModel,
                                              facts_, platform_->logStore.get()});
        QCoro::Task<DiagnosticsInfo> task = collector.collect(kNow);
        // ASSERT_TRUE cannot be used here: it returns without a value, which only a void function
        // allows.
        EXPECT_TRUE(test::spinUntilReady(task));
        return test::resultOf(task);
    }
    // Opens the database for this one collection and closes it again on return.
    DiagnosticsInfo collect() {
        Database database(databasePath());
        return collect(database);
    }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
    QTemporaryDir root_;
    ApplicationEvents events_;
    SettingsStore settings_{*platform_->defaults, events_};
    Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
    PermissionManager permissions_{*platform_->audioInput, *platform_->accessibility, events_};
    // Reads below an empty temporary directory, so the machine running the tests does not
    // influence the facts.
    SystemFactsReader facts_{root_.path()};
};

TEST_F(DiagnosticsCollectorTest, StoredSettingsAndTheirFallbacks) {
    UserDefaults& defaults = *platform_->defaults;
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<void(const DiagnosticsInfo&)> check;
    };
    // The cases run in order on the same defaults and nothing is cleared in between. The case with
    // nothing stored must therefore stay first, and the last case has to overwrite each unknown
    // value left by the one before it.
    const Case cases[] = {
        {"nothing stored", [] {},
         [](const DiagnosticsInfo& i) {
             EXPECT_EQ(i.settings.displayLanguage, DisplayLanguage::system);
             EXPECT_EQ(i.settings.sttLocale, SpeechRecognitionLocale::automatic);
             EXPECT_TRUE(i.settings.autoPaste);
             EXPECT_FALSE(i.settings.saveHistory);
             EXPECT_EQ(i.settings.historyRetentionPeriod, HistoryRetentionPeriod::thirtyDays);
             EXPECT_EQ(i.hotkey.configuration, SettingsStore::kDefaultHotkey);
         }},
        {"unknown values",
         [&] {
             defaults.setString(settings_keys::displayLanguage, QStringLiteral("fr"));
             defaults.setString(settings_keys::sttLocale, QStringLiteral("fr-FR"));
             // No retention period has 45 days, so the report shows the same thirty days as when
             // nothing is stored.
             defaults.setInteger(settings_keys::historyRetentionDays, 45);
         },
         [](const DiagnosticsInfo& i) {
             EXPECT_EQ(i.settings.displayLanguage, DisplayLanguage::system);
             EXPECT_EQ(i.settings.sttLocale, SpeechRecognitionLocale::automatic);
             EXPECT_EQ(i.speechModel.selectedSttLocale, SpeechRecognitionLocale::automatic);
             EXPECT_EQ(i.settings.historyRetentionPeriod, HistoryRetentionPeriod::thirtyDays);
         }},
        {"chosen values",
         [&] {
             defaults.setString(settings_keys::displayLanguage, QStringLiteral("ko"));
             defaults.setString(settings_keys::sttLocale, QStringLiteral("en-US"));
             // A stored 0 means forever and must not be confused with an absent value, which falls
             // back to thirty days.
             defaults.setInteger(settings_keys::historyRetentionDays, 0);
             defaults.setBool(settings_keys::autoPaste, false);
             defaults.setBool(settings_keys::launchAtLogin, true);
             defaults.setInteger(settings_keys::hotkeyKeyCode, 17);
             defaults.setInteger(settings_keys::hotkeyModifierFlags, 0x1000);
             // Terms are added through the settings store, and the report gives only their number.
             settings_.addVocabularyTerm(QStringLiteral("Pemroy"), std::nullopt);
             settings_.addVocabularyTerm(QStringLiteral("Kubernetes"), std::nullopt);
         },
         [](const DiagnosticsInfo& i) {
             EXPECT_EQ(i.settings.displayLanguage, DisplayLanguage::korean);
             EXPECT_EQ(i.settings.sttLocale, SpeechRecognitionLocale::english);
             EXPECT_EQ(i.settings.historyRetentionPeriod, HistoryRetentionPeriod::forever);
             EXPECT_FALSE(i.settings.autoPaste);
             EXPECT_TRUE(i.settings.launchAtLogin);
             EXPECT_EQ(i.settings.globalVocabularyCount, 2);
             // The inner parentheses keep the preprocessor from splitting the braces at their
             // comma into two macro arguments.
             EXPECT_EQ(i.hotkey.configuration, (HotkeyConfiguration{17, 0x1000}));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        const DiagnosticsInfo info = collect();
        EXPECT_EQ(info.generatedAt, kNow);
        EXPECT_EQ(info.app.bundleIdentifier, kApplicationIdentifier);
        c.check(info);
    }
}

TEST_F(DiagnosticsCollectorTest, SpeechModelsAreListedInOrder) {
    // Set in reverse order, so the expected list can only come from sorting.
    simSpeechEngine().setInstalledLocales({QStringLiteral("es-ES"), QStringLiteral("en-US")});
    DiagnosticsInfo info = collect();
    EXPECT_EQ(info.speechModel.installedLocaleIdentifiers,
              (QStringList{QStringLiteral("en-US"), QStringLiteral("es-ES")}));
    // The automatic choice names no model.
    EXPECT_FALSE(info.speechModel.selectedLocaleInstalled);
    // Choosing a locale that is installed turns the answer to true. The second collection reads
    // the setting afresh.
    platform_->defaults->setString(settings_keys::sttLocale, QStringLiteral("en-US"));
    info = collect();
    EXPECT_TRUE(info.speechModel.selectedLocaleInstalled);
}

TEST_F(DiagnosticsCollectorTest, TheHotkeyRegistrationIsReadFromTheManager) {
    Database database(databasePath());
    // Without a manager the registration is unknown, which the report keeps apart from false.
    EXPECT_EQ(collect(database).hotkey.isRegistered, std::nullopt);

    HotkeyManager hotkeys(*platform_->hotkeys, *platform_->defaults, events_, localizer_);
    hotkeys.registerHotkeys();
    // Compared with true by value: EXPECT_TRUE on an optional would only check that it holds
    // something, and would pass for a stored false as well.
    EXPECT_EQ(collect(database, &hotkeys).hotkey.isRegistered, true);

    // The refusal only affects later attempts, so the hotkeys are unregistered and registered
    // again to run into it.
    simHotkeys().refuse(SettingsStore::kDefaultHotkey.keyCode,
                        SettingsStore::kDefaultHotkey.modifierFlags, HotkeyStatus::alreadyInUse);
    hotkeys.unregister();
    hotkeys.registerHotkeys();
    EXPECT_EQ(collect(database, &hotkeys).hotkey.isRegistered, false);
}

// Reading the permissions for a report changes nothing: no announcement (which would make
// the program register its hotkeys again) and no status recorded on the program's manager.
TEST_F(DiagnosticsCollectorTest, PermissionsAreReadWithoutAnnouncing) {
    simAccessibility().setTrusted(true);
    simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    int announced = 0;
    // Connected before the collection, so that an announcement made at any point during it is
    // counted.
    QObject::connect(&events_, &ApplicationEvents::accessibilityDidChange, [&] { ++announced; });
    const DiagnosticsInfo info = collect();
    EXPECT_EQ(info.permissions.accessibility, PermissionStatus::granted);
    EXPECT_EQ(info.permissions.microphone, PermissionStatus::denied);
    EXPECT_EQ(announced, 0);
    // The report above says granted and denied while the manager still says unknown: the collector
    // got its answers without going through a refresh of the manager's own status.
    EXPECT_EQ(permissions_.accessibilityStatus(), PermissionStatus::unknown);
    EXPECT_EQ(permissions_.microphoneStatus(), PermissionStatus::unknown);
}

TEST_F(DiagnosticsCollectorTest, HistoryCountsFromARealFile) {
    {
        // The inner scope closes this connection before the file is opened again, so the counts
        // below come from what was written to disk.
        Database database(databasePath());
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            database.saveSession(dictation(++n, QStringLiteral("accepted"), std::nullopt));
        }
        database.saveSession(
            dictation(++n, QStringLiteral("rejected"), QStringLiteral("url_changed")));
        database.saveSession(
            dictation(++n, QStringLiteral("rejected"), QStringLiteral("content_deleted")));
        // The only row with a skip reason. It also counts as a third rejection and a second
        // content_deleted.
        database.saveSession(dictation(++n, QStringLiteral("rejected"),
                                       QStringLiteral("content_deleted"),
                                       QStringLiteral("transcript_too_long")));
        // Strings that name no case are counted by the database but shown nowhere.
        database.saveSession(
            dictation(++n, QStringLiteral("maybe"), QStringLiteral("made_up_reason")));
    }
    Database database(databasePath());
    // Nine rows were saved: 5 accepted, 3 rejected and 1 with the outcome maybe. The last is part
    // of the 9 but of no list, so the outcomes add up to 8 and the reasons to 3.
    const DatabaseInfo expected{
        false, 9,
        DatabaseInfo::QualityMetricsInfo{
            {{GuardOutcome::accepted, 5}, {GuardOutcome::rejected, 3}},
            {{GuardReason::contentDeleted, 2}, {GuardReason::urlChanged, 1}},
            {{FormattingSkipReason::transcriptTooLong, 1}}}};
    EXPECT_EQ(collect(database).database, expected);
}

TEST_F(DiagnosticsCollectorTest, AFailingCountQueryKeepsTheRowCount) {
    {
        // Closed at the end of this scope, before the raw connection below changes the table.
        Database database(databasePath());
        database.saveSession(
            dictation(1, QStringLiteral("rejected"), QStringLiteral("url_changed")));
    }
    // The reason column gone: counting rows still works, counting reasons does not.
    test::RawSqlite(databasePath())
        .exec(QStringLiteral("ALTER TABLE sessions RENAME COLUMN guard_reason TO gone;"));
    // Opening the altered file must still succeed, or the row count would be missing too.
    Database database(databasePath());
    const DatabaseInfo info = collect(database).database;
    EXPECT_EQ(info.sessionCount, 1);
    // One failing count drops all the quality metrics, not just the reasons, so the report never
    // shows a partial set.
    EXPECT_EQ(info.qualityMetrics, std::nullopt);
}

TEST_F(DiagnosticsCollectorTest, ADamagedOrMissingHistoryIsReportedAsSuch) {
    // Fills the file with bytes that do not form a SQLite header, so it cannot be opened as a
    // database.
    QFile garbage(databasePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, '\x5a'));
    garbage.close();
    {
        // The damaged file is set aside and a fresh history started: the failure is told,
        // the fresh file counted.
        Database database(databasePath());
        const DatabaseInfo info = collect(database).database;
        EXPECT_TRUE(info.hasLastError);
        EXPECT_EQ(info.sessionCount, 0);
        // Empty metrics, not nullopt: the queries ran on the fresh file and found nothing.
        EXPECT_EQ(info.qualityMetrics, DatabaseInfo::QualityMetricsInfo{});
    }
    {
        // No connection at all: nothing can be counted.
        Database database(dir_.filePath(QStringLiteral("missing/folder/database.sqlite")));
        // SQLite creates a missing file but not missing folders, so this open fails.
        const DatabaseInfo info = collect(database).database;
        EXPECT_TRUE(info.hasLastError);
        EXPECT_EQ(info.sessionCount, std::nullopt);
        EXPECT_EQ(info.qualityMetrics, std::nullopt);
    }
}

TEST_F(DiagnosticsCollectorTest, LogsOfTheWindowAreCollected) {
    Logger(QStringLiteral("DictationOrchestrator")).info(QStringLiteral("Pipeline stage=encoding"));
    // The window ends at the report's time, so the message logged just now lies inside it.
    Database database(databasePath());
    // Built by hand because the fixture's collect passes kNow, a fixed time, while log entries
    // carry the real time. Ending the window one second from now leaves room for the entry just
    // written.
    const DiagnosticsCollector current({settings_, database, nullptr, permissions_,
                                        *platform_->speechEngine, *platform_->languageModel, facts_,
                                        platform_->logStore.get()});
    QCoro::Task<DiagnosticsInfo> task = current.collect(QDateTime::currentDateTimeUtc().addSecs(1));
    ASSERT_TRUE(test::spinUntilReady(task));
    const DiagnosticsInfo::LogsInfo logs = test::resultOf(task).logs;
    EXPECT_TRUE(logs.collectionSucceeded);
    EXPECT_EQ(logs.windowMinutes, 30);
    EXPECT_EQ(logs.maxEntries, 500);
    // Stops the test here if there are no lines, since last() must not be called on an empty list.
    ASSERT_FALSE(logs.lines.isEmpty());
    // Only the end of the line is compared, as the time in front of it differs on each run.
    EXPECT_TRUE(logs.lines.last().endsWith(
        QStringLiteral("[info] [DictationOrchestrator] Pipeline stage=encoding")));
}

} // namespace
} // namespace pemroy
