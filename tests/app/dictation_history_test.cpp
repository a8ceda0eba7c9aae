// Whole dictations and launches over a real history file in the simulated platform's data
// directory: what a dictation leaves in the history, what it takes from it for the language
// model, where the approved replacements run, and the pruning at launch.

#include "app/dictation_test_rig.h"
#include "core/coding/settings_keys.h"
#include "core/processing/cleanup/language_model_text_processor.h"
#include "core/storage/database.h"
#include "core/storage/raw_sqlite.h"
#include "support/log_lines.h"

#include <QCryptographicHash>
#include <QUuid>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::DictationRig;

// The application a dictation through the rig is expected to record as its target. Seeded rows
// carry it too, and the prompt test relies on that match: rows seeded with another id, or with
// none, must stay out of the prompt.
const QString kEditorId = QStringLiteral("org.example.Editor");
const QString kEnglish = QStringLiteral("en-US");

// Worked out at each call, not kept in a constant, because the data directory belongs to the
// simulated platform as it stands at that moment.
QString historyPath() {
    return Database::filePathIn(platform().dataDirectory);
}

// The history as the program leaves it, read through a connection of the test's own.
QList<SessionRecord> storedRows() {
    Database history(historyPath(), Database::Location::privateDataDirectory);
    return history.fetchSessions(100, 0);
}

// The profile a dictation into the rig's editor uses: the English one for any application.
QString generalEnglishProfileKey() {
    // Looks the key up through the same loader and resources as the profiles themselves, so that
    // seeded rows and expectations follow a change of profile without a literal to update here.
    const DefaultProfilesLoader::ProfilesByLocale profiles =
        DefaultProfilesLoader::loadAll(*platform().resources);
    return DefaultProfilesLoader::generalProfile(profiles.value(SpeechRecognitionLocale::english),
                                                 SpeechRecognitionLocale::english)
        .profileKey;
}

// One past dictation to place in the history before the code under test opens it. The fields are
// those the tests vary; seedHistory fills in the rest with fixed values.
struct SeededRow {
    QString rawText;
    // None leaves the row unlabelled: it is saved, but no correction is recorded for it.
    std::optional<QString> correctedText;
    QString profileKey;
    std::optional<QString> application;
    QString locale;
    QDateTime createdAt;
};

// Returns void because ASSERT_TRUE needs it to. A failed assertion leaves this helper alone, and
// the calling test runs on with the failure recorded. Call it before the launch or the dictation
// that is to find the rows.
void seedHistory(const QList<SeededRow>& rows) {
    Database history(historyPath(), Database::Location::privateDataDirectory);
    ASSERT_TRUE(history.isOpen());
    for (const SeededRow& row : rows) {
        SessionRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        record.createdAt = row.createdAt;
        record.durationMs = 1000;
        record.rawText = row.rawText;
        record.processedText = row.rawText;
        record.targetAppBundleId = row.application;
        record.status = QStringLiteral("completed");
        record.profileKey = row.profileKey;
        record.sttLocale = row.locale;
        // The row has to be saved first, since the correction is then attached to it by its id.
        history.saveSession(record);
        if (row.correctedText) {
            // The correction takes the row's own creation time, so ordering by either time gives
            // the same sequence.
            history.updateCorrection(record.id, *row.correctedText, row.createdAt);
        }
    }
}

// The recorded duration the pipeline logged for the latest dictation.
qint64 loggedDurationMs() {
    // Walks the recent lines from the last one back, so that the latest dictation wins when
    // several have been logged.
    const QStringList lines = platform().logStore->recentLines(400);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const qsizetype at = line->indexOf(QStringLiteral("Pipeline audioReady durationMs="));
        if (at >= 0) {
            // Cutting at the marker first drops any earlier equals sign. From "durationMs=2200
            // x=5" the first section gives "2200 x" and the second "2200".
            return line->mid(at)
                .section(QLatin1Char('='), 1, 1)
                .section(QLatin1Char(' '), 0, 0)
                .toLongLong();
        }
    }
    // No such line was logged. The caller also expects a duration above zero, so this value cannot
    // pass as a match.
    return -1;
}

// Makes the simulated language model available with one fixed answer, whatever the prompt. The
// answer is captured by value because the responder is called after this function has returned.
void answerWithCleanUp(const QString& answer) {
    simLanguageModel().setAvailability(LanguageModelAvailability::available);
    simLanguageModel().setResponder(
        [answer](const SimLanguageModelCall&) { return SimLanguageModelReply::answer(answer); });
}

// A row is expected exactly when saving is on and the dictation succeeds, whether the text goes to
// the field or to the composer. Each case runs a whole dictation and then reads the database
// through a separate connection.
TEST(DictationHistoryTest, ACompletedDictationLeavesOneRowOnlyWhileHistoryIsOn) {
    struct Case {
        const char* name;
        bool saveHistory;
        bool toComposer;
        // Nothing recognised: the dictation ends in an error.
        bool silent;
        int expectedRows;
    };
    const std::vector<Case> cases = {
        {"history on", true, false, false, 1},
        {"history off", false, false, false, 0},
        {"history on, to the translation composer", true, true, false, 1},
        {"history off, to the translation composer", false, true, false, 0},
        {"history on, a dictation that failed", true, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig for each case: the expected row counts hold only if the history starts out empty.
        DictationRig rig;
        platform().defaults->setBool(settings_keys::saveHistory, c.saveHistory);
        // Differs from the recognised words by a capital and a full stop, so the checks below can
        // tell the raw text from the processed text.
        answerWithCleanUp(QStringLiteral("Hello from the file."));
        rig.fileScript = DictationRig::scriptOf({QStringLiteral("hello from the file")});
        if (c.silent) {
            // Both the live words and the file's transcript become a single space, so that neither
            // of them supplies a word to insert.
            rig.setLiveWords({QStringLiteral(" ")});
            rig.fileScript = DictationRig::scriptOf({QStringLiteral(" ")});
        }
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();
        QStringList composer;
        if (c.toComposer) {
            // Reporting the composer as visible is what sends the text to the signal below; the
            // test collects it there instead of reading it from the field.
            orchestrator.isTranslationComposerVisible = [] { return true; };
            QObject::connect(&orchestrator, &DictationOrchestrator::dictatedTextForComposer,
                             [&composer](const QString& text) { composer.append(text); });
        }
        // A second of slack: a creation time cut to whole seconds loses at most 999 ms and still
        // falls within the bounds.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1000);
        ASSERT_TRUE(rig.dictate());
        const QDateTime after = QDateTime::currentDateTimeUtc();
        // The alert tells the failed dictation apart from those that leave no row because history
        // is off.
        EXPECT_EQ(rig.alerts.size(), c.silent ? 1U : 0U);

        const QList<SessionRecord> rows = storedRows();
        // Fatal on a mismatch, because the checks below read the first row.
        ASSERT_EQ(rows.size(), c.expectedRows);
        if (rows.isEmpty()) {
            continue;
        }
        const SessionRecord& row = rows.first();
        EXPECT_FALSE(QUuid::fromString(row.id).isNull()) << row.id.toStdString();
        EXPECT_GE(row.createdAt, before);
        EXPECT_LE(row.createdAt, after);
        EXPECT_EQ(row.durationMs, loggedDurationMs());
        EXPECT_GT(row.durationMs, 0);
        EXPECT_EQ(row.rawText, QStringLiteral("hello from the file"));
        EXPECT_EQ(row.targetAppBundleId, kEditorId);
        EXPECT_EQ(row.sttProvider, QStringLiteral("apple"));
        EXPECT_EQ(row.status, QStringLiteral("completed"));
        EXPECT_EQ(row.errorMessage, std::nullopt);
        EXPECT_EQ(row.correctedText, std::nullopt);
        EXPECT_EQ(row.profileKey, generalEnglishProfileKey());
        EXPECT_EQ(row.sttLocale, kEnglish);
        EXPECT_EQ(row.labelSource, std::nullopt);
        EXPECT_EQ(row.labeledAt, std::nullopt);
        EXPECT_EQ(row.guardReason, std::nullopt);
        EXPECT_EQ(row.formattingSkipReason, std::nullopt);
        if (c.toComposer) {
            // The composer takes the text as recognised: nothing processed it.
            EXPECT_EQ(composer, QStringList{QStringLiteral("hello from the file")});
            EXPECT_EQ(row.processedText, row.rawText);
            EXPECT_EQ(row.llmProvider, std::nullopt);
            EXPECT_EQ(row.guardOutcome, std::nullopt);
        } else {
            EXPECT_EQ(row.processedText, QStringLiteral("Hello from the file."));
            // Ties the stored text to what actually landed in the field, not just to the model's
            // answer.
            EXPECT_EQ(row.processedText, rig.fieldText());
            EXPECT_EQ(row.llmProvider, LanguageModelTextProcessor::kProvider);
            EXPECT_EQ(row.guardOutcome, QStringLiteral("accepted"));
        }
    }
}

// Nine rows are seeded. Notes 1 to 4 fit the dictation's context, 5 to 8 each differ from it in
// profile, application or locale, and 9 has no correction. The three newest that fit must reach
// the session context and then the prompt, newest first, which leaves out note 1.
TEST(DictationHistoryTest, TheNewestLabelledDictationsOfTheSameContextReachTheModelsPrompt) {
    const QList<PersonalFewShotExample> newestThree = {
        {QStringLiteral("note 4"), QStringLiteral("Note 4.")},
        {QStringLiteral("note 3"), QStringLiteral("Note 3.")},
        {QStringLiteral("note 2"), QStringLiteral("Note 2.")},
    };
    // The rows exist in both runs. With history off they must not be read either, so the setting
    // governs use of the history as well as saving to it.
    for (const bool saveHistory : {true, false}) {
        SCOPED_TRACE(saveHistory ? "history on" : "history off");
        DictationRig rig;
        const QString profile = generalEnglishProfileKey();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The number sets both the text and the age: note 1 is created 599 seconds ago and note 4
        // 596 seconds ago. Notes 5 to 8 are newer still, so they would push out the expected ones
        // if their context were ignored.
        const auto labelled = [&](int n, const QString& profileKey,
                                  const std::optional<QString>& application,
                                  const QString& locale) {
            return SeededRow{QStringLiteral("note %1").arg(n),
                             QStringLiteral("Note %1.").arg(n),
                             profileKey,
                             application,
                             locale,
                             now.addSecs(-600 + n)};
        };
        // Every pair has the same length, so the newest come first.
        seedHistory({
            labelled(1, profile, kEditorId, kEnglish),
            labelled(2, profile, kEditorId, kEnglish),
            labelled(3, profile, kEditorId, kEnglish),
            labelled(4, profile, kEditorId, kEnglish),
            labelled(5, QStringLiteral("another-profile"), kEditorId, kEnglish),
            labelled(6, profile, QStringLiteral("org.example.Other"), kEnglish),
            labelled(7, profile, std::nullopt, kEnglish),
            labelled(8, profile, kEditorId, QStringLiteral("ja-JP")),
            SeededRow{QStringLiteral("note 9"), std::nullopt, profile, kEditorId, kEnglish, now},
        });
        platform().defaults->setBool(settings_keys::saveHistory, saveHistory);
        answerWithCleanUp(QStringLiteral("Hello from the file."));
        rig.fileScript = DictationRig::scriptOf({QStringLiteral("hello from the file")});
        DictationOrchestrator& orchestrator = rig.makeOrchestrator();

        // The dictation is taken step by step instead of through dictate(), so that the session
        // context can be looked at while the recording is under way, before a word is spoken.
        ASSERT_TRUE(rig.startRecording());
        ASSERT_TRUE(orchestrator.recordingSessionContext().has_value());
        EXPECT_EQ(orchestrator.recordingSessionContext()->personalFewShotExamples,
                  saveHistory ? newestThree : QList<PersonalFewShotExample>{});
        ASSERT_TRUE(rig.speak(1.0));
        // Carries the rig's clock past the one-second threshold, so that the release ends a held
        // dictation and is not taken for a tap.
        rig.clock.advance(std::chrono::milliseconds(1200));
        rig.release();
        ASSERT_TRUE(rig.waitForEnd());

        ASSERT_GE(simLanguageModel().callCount(), 1);
        const QString prompt = simLanguageModel().calls().first().prompt;
        // Searched for as one block, which checks the order of the examples and that nothing
        // stands between them.
        const QString examples = QStringLiteral("input: note 4\nexpected: Note 4.\n"
                                                "input: note 3\nexpected: Note 3.\n"
                                                "input: note 2\nexpected: Note 2.");
        EXPECT_EQ(prompt.contains(examples), saveHistory) << prompt.toStdString();
        // A plain substring is enough here because the numbers stop at 9: no "note 10" could match
        // by accident.
        EXPECT_FALSE(prompt.contains(QStringLiteral("note 1"))) << prompt.toStdString();
        for (int other = 5; other <= 9; ++other) {
            EXPECT_FALSE(prompt.contains(QStringLiteral("note %1").arg(other))) << other;
        }
    }
}

// Both cases recognise the same words and have the same vocabulary term. Just the approved
// replacement differs, so the change from React to Svelte shows which step reached "reakt" first.
TEST(DictationHistoryTest, ApprovedReplacementsRunBeforeTheReadingBasedCorrection) {
    struct Case {
        const char* name;
        QList<TermReplacement> replacements;
        QString expected;
    };
    const std::vector<Case> cases = {
        // The reading-based correction alone makes the vocabulary term of the sound-alike.
        {"no approved replacement", {}, QStringLiteral("I use React daily")},
        // Run first, the user's own replacement takes the word before the reading-based
        // correction could turn it into the vocabulary term.
        {"an approved replacement",
         {TermReplacement{QStringLiteral("reakt"), QStringLiteral("Svelte")}},
         QStringLiteral("I use Svelte daily")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        // Writes to the platform's defaults and shares the rig's events, before the orchestrator
        // is made.
        SettingsStore settings(*platform().defaults, rig.events);
        settings.replaceVocabularyScope(std::nullopt, std::nullopt, {QStringLiteral("React")},
                                        c.replacements);
        rig.fileScript = DictationRig::scriptOf({QStringLiteral("I use reakt daily")});
        rig.makeOrchestrator();
        ASSERT_TRUE(rig.dictate());
        EXPECT_EQ(rig.fieldText(), c.expected);
    }
}

// Each case seeds its rows, launches the application and compares the log with what is left in the
// file. The yesterday row must survive in all of them.
TEST(DictationHistoryTest, LaunchPrunesHistoryOlderThanTheRetentionPeriod) {
    struct Case {
        const char* name;
        // "historyRetentionDays"; none leaves the registered default.
        std::optional<int> retentionDays;
        bool seedOldRow;
        int expectedRows;
        int expectedPruned;
    };
    // The old row is 40 days old, between the offered periods of 30 and 90. Taken literally, 45
    // days would keep it, so its removal shows the fallback. Zero must mean no limit, not that
    // everything has expired.
    const std::vector<Case> cases = {
        {"thirty days by default", std::nullopt, true, 1, 1},
        {"nothing older than the period", std::nullopt, false, 1, 0},
        {"a number of days not offered counts as thirty", 45, true, 1, 1},
        {"seven days", 7, true, 1, 1},
        {"ninety days", 90, true, 2, 0},
        {"forever", 0, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DictationRig rig;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<SeededRow> rows = {{QStringLiteral("yesterday"), std::nullopt, QStringLiteral("p"),
                                  kEditorId, kEnglish, now.addDays(-1)}};
        if (c.seedOldRow) {
            rows.append({QStringLiteral("forty days ago"), std::nullopt, QStringLiteral("p"),
                         kEditorId, kEnglish, now.addDays(-40)});
        }
        // Seeded before the launch, since the pruning runs as part of it.
        seedHistory(rows);
        if (c.retentionDays) {
            platform().defaults->setInteger(settings_keys::historyRetentionDays, *c.retentionDays);
        }
        AppDelegate& delegate = rig.launch();
        const QString pruned = QStringLiteral("Pruned expired history sessions count=");
        // The line is expected only when something was removed; a launch that prunes nothing stays
        // quiet.
        EXPECT_EQ(test::loggedLineCount(pruned, 400), c.expectedPruned > 0 ? 1 : 0);
        if (c.expectedPruned > 0) {
            EXPECT_EQ(test::loggedLineCount(pruned + QString::number(c.expectedPruned), 400), 1);
        }
        EXPECT_EQ(test::loggedLineCount(QStringLiteral("Failed to prune"), 400), 0);
        EXPECT_EQ(storedRows().size(), c.expectedRows);
        if (c.expectedRows == 1) {
            EXPECT_EQ(storedRows().first().rawText, QStringLiteral("yesterday"));
        }

        // The history stays open after pruning, for the dictations to come, and is closed when the
        // application terminates.
        EXPECT_TRUE(delegate.history().isOpen());
        delegate.applicationWillTerminate();
        EXPECT_FALSE(delegate.history().isOpen());
    }
}

TEST(DictationHistoryTest, AHistoryThatCannotBeOpenedLeavesDictationAndLaunchWorking) {
    DictationRig rig;
    // A folder where the file should be: SQLite cannot open it, and nothing is moved aside.
    ASSERT_TRUE(QDir().mkpath(historyPath()));
    platform().defaults->setBool(settings_keys::saveHistory, true);
    AppDelegate& delegate = rig.launch();
    EXPECT_FALSE(delegate.history().isOpen());
    EXPECT_TRUE(delegate.history().lastError().has_value());
    EXPECT_EQ(
        test::loggedLineCount(QStringLiteral("Failed to prune expired history sessions"), 400), 1);

    // The failed open costs the user no text and raises no alert; the one trace of the unsaved
    // dictation is a line in the log.
    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
    EXPECT_TRUE(rig.alerts.empty());
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Dictation not saved to the history"), 400), 1);
}

// A file of a newer build may hold what this build cannot read: it keeps every byte, the
// dictation goes on, and the history is off rather than failing at every dictation.
TEST(DictationHistoryTest, AHistoryOfANewerBuildIsLeftAsItIsWhileDictationGoesOn) {
    DictationRig rig;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Sixty days is past the default thirty, so an ordinary launch would prune this row. That
    // gives the check for no pruning its meaning.
    seedHistory({{QStringLiteral("sixty days ago"), std::nullopt, QStringLiteral("p"), kEditorId,
                  kEnglish, now.addDays(-60)}});
    // Set after the seeding, which needs a file that Database will still write to.
    test::RawSqlite(historyPath()).exec(QStringLiteral("PRAGMA user_version = 99;"));
    const auto digest = [] {
        QFile file(historyPath());
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    };
    const QByteArray before = digest();
    // An unreadable file gives an empty digest, and two of those would compare equal at the end.
    ASSERT_FALSE(before.isEmpty());
    platform().defaults->setBool(settings_keys::saveHistory, true);

    AppDelegate& delegate = rig.launch();
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Pruned expired history sessions"), 400), 0);
    // Leaving the file alone is no failure to report.
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Failed to prune"), 400), 0);
    ASSERT_TRUE(rig.dictate());
    EXPECT_EQ(rig.fieldText(), QStringLiteral("Hello from the file."));
    EXPECT_TRUE(rig.alerts.empty());
    // Unlike a history that cannot be opened, this one counts as switched off, so the skipped save
    // is not logged as a failure.
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Dictation not saved to the history"), 400), 0);
    EXPECT_EQ(delegate.history().newerSchemaVersion(), 99);
    // Terminating first closes the history, so the digest also covers anything written on closing.
    delegate.applicationWillTerminate();
    EXPECT_EQ(digest(), before);
}

} // namespace
} // namespace pemroy
