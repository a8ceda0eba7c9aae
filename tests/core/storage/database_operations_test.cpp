// What the history stores and hands back, how each failure is reported, and what stays in the
// file after deleting.
#include "core/storage/database.h"
#include "core/storage/raw_sqlite.h"
#include "support/log_lines.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemroy {
namespace {

// Minutes and seconds are zero on purpose. The history keeps its times as text without a fraction,
// such as 2024-05-01T09:00:00Z, so a value built here compares equal after a round trip, while one
// with milliseconds would not.
QDateTime utc(int year, int month, int day, int hour = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// Fills six fields and leaves every other one at its default, so a test sets just what it is
// about. The id is the primary key of the table: two records with the same id in one file make the
// second save fail.
SessionRecord dictation(const QString& id, const QDateTime& createdAt,
                        const QString& processed = QStringLiteral("processed")) {
    SessionRecord record;
    record.id = id;
    record.createdAt = createdAt;
    record.durationMs = 1200;
    record.rawText = QStringLiteral("raw ") + id;
    record.processedText = processed;
    record.status = QStringLiteral("completed");
    return record;
}

class DatabaseOperationsTest : public ::testing::Test {
protected:
    // Only names the file. It comes into being when a Database or a RawSqlite first opens the
    // path, which lets a test decide which of the two creates it. Each test has its own fixture
    // object and so its own folder.
    QString path() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

    // The message of what `operation` throws; empty when it throws nothing.
    static QString failureOf(const std::function<void()>& operation) {
        // Only VoiceInputError is turned into text. An exception of another type passes through
        // and fails the test, so it cannot be mistaken for a reported failure.
        try {
            operation();
        } catch (const VoiceInputError& error) {
            return error.detail();
        }
        return {};
    }

    // Built before the folder and destroyed after it. A Database declared in a test body is gone
    // before either, so its file is closed by the time the folder is removed.
    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
};

TEST_F(DatabaseOperationsTest, ARecordComesBackFieldForField) {
    Database database(path());
    // The helper sets six fields and the lines below add twelve, which covers the eighteen columns
    // of the table. A new column needs a line here too, or a swapped or forgotten binding would go
    // unnoticed.
    SessionRecord full = dictation(QStringLiteral("full"), utc(2024, 5, 1, 9));
    full.targetAppBundleId = QStringLiteral("org.gnome.TextEditor");
    full.sttProvider = QStringLiteral("apple");
    full.llmProvider = QStringLiteral("apple-foundation-model");
    full.errorMessage = QStringLiteral("none");
    full.correctedText = QStringLiteral("corrected");
    full.profileKey = QStringLiteral("general");
    full.sttLocale = QStringLiteral("ja-JP");
    full.labelSource = QStringLiteral("user_correction");
    full.labeledAt = utc(2024, 5, 2, 3);
    full.guardOutcome = QStringLiteral("rejected");
    full.guardReason = QStringLiteral("contentAdded");
    full.formattingSkipReason = QStringLiteral("transcript_too_long");
    // Leaves those twelve fields unset, so the comparison below also proves that an absent value
    // comes back absent and not as an empty text.
    const SessionRecord sparse = dictation(QStringLiteral("sparse"), utc(2024, 5, 3));
    database.saveSession(full);
    database.saveSession(sparse);

    EXPECT_EQ(database.fetchSession(QStringLiteral("full")), full);
    EXPECT_EQ(database.fetchSession(QStringLiteral("sparse")), sparse);
    EXPECT_EQ(database.fetchSession(QStringLiteral("missing")), std::nullopt);
    // Pages run from the newest creation time down: the record of 3 May comes before that of 1 May
    // although it was saved second.
    EXPECT_EQ(database.fetchSessions(10, 0), (QList<SessionRecord>{sparse, full}));
    // Reads the columns through a separate connection, because a round trip through Database alone
    // would also pass if writing and reading shared the same wrong format. The stored form is UTC
    // with a Z and whole seconds.
    EXPECT_EQ(test::RawSqlite(path()).value(
                  QStringLiteral("SELECT created_at || '|' || labeled_at FROM sessions "
                                 "WHERE id = 'full';")),
              QStringLiteral("2024-05-01T09:00:00Z|2024-05-02T03:00:00Z"));
}

TEST_F(DatabaseOperationsTest, DatesInOtherFormsReadAsTheReferenceDateOrNone) {
    Database database(path());
    test::RawSqlite file(path());
    // Written past Database, since saveSession would store its own date format. The Database above
    // has to be constructed first, because opening it creates the table.
    file.exec(QStringLiteral(
        "INSERT INTO sessions (id, created_at, duration_ms, status, labeled_at) VALUES "
        "('slashes', '2024/05/01 10:00', 1, 'completed', 'yesterday'),"
        "('fraction', '2024-05-01T10:00:00.123Z', 1, 'completed', '2024-05-01T10:00:00.5Z'),"
        "('offset', '2024-05-01T19:00:00+09:00', 1, 'completed', '2024-05-01T10:00:00Z');"));
    const QDateTime reference = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    EXPECT_EQ(database.fetchSession(QStringLiteral("slashes"))->createdAt, reference);
    EXPECT_EQ(database.fetchSession(QStringLiteral("slashes"))->labeledAt, std::nullopt);
    EXPECT_EQ(database.fetchSession(QStringLiteral("fraction"))->createdAt, reference);
    EXPECT_EQ(database.fetchSession(QStringLiteral("fraction"))->labeledAt, std::nullopt);
    // An offset is converted, not dropped: 19:00 at +09:00 is 10:00 UTC.
    EXPECT_EQ(database.fetchSession(QStringLiteral("offset"))->createdAt, utc(2024, 5, 1, 10));
    EXPECT_EQ(database.fetchSession(QStringLiteral("offset"))->labeledAt, utc(2024, 5, 1, 10));
}

TEST_F(DatabaseOperationsTest, LabelsAreStoredRefusedAndClearedAsTheUserMeantThem) {
    Database database(path());
    database.saveSession(dictation(QStringLiteral("a"), utc(2024, 5, 1)));
    // Blank as SQL trims it: spaces only.
    database.saveSession(
        dictation(QStringLiteral("blank"), utc(2024, 5, 2), QStringLiteral("   ")));
    // No processed text at all, next to the row above whose text is only spaces. Approval has to
    // refuse both, and they reach the statement differently, one as NULL and one as a text that
    // trims to nothing.
    SessionRecord unprocessed = dictation(QStringLiteral("none"), utc(2024, 5, 3));
    unprocessed.processedText.reset();
    database.saveSession(unprocessed);
    const QDateTime at = utc(2024, 6, 1, 12);
    // One message covers both an unknown id and a row without anything to approve. Only the
    // context in the log line tells which action and which id it was.
    const QString noRow = QStringLiteral("no such history row, or no formatted result to approve");

    // Newline and tab count as blank here. The saves above succeeded, so an error found after this
    // call could only have come from the call itself.
    EXPECT_EQ(failureOf([&] {
                  database.updateCorrection(QStringLiteral("a"), QStringLiteral(" \n\t"), at);
              }),
              QStringLiteral("an empty correction cannot be saved"));
    EXPECT_FALSE(database.lastError().has_value()) << "an empty text is refused unrecorded";

    database.updateCorrection(QStringLiteral("a"), QStringLiteral("  fixed  "), at);
    // The blank check trims only to decide: the two spaces on either side of the text are stored
    // as the user typed them.
    const SessionRecord labelled = *database.fetchSession(QStringLiteral("a"));
    EXPECT_EQ(labelled.correctedText, QStringLiteral("  fixed  "));
    EXPECT_EQ(labelled.labelSource, QStringLiteral("user_correction"));
    EXPECT_EQ(labelled.labeledAt, at);

    // The row already carries a correction. Approval overwrites it with the processed text and
    // changes the label source, so the later action of the user wins.
    database.approveProcessedText(QStringLiteral("a"), at);
    EXPECT_EQ(database.fetchSession(QStringLiteral("a"))->correctedText,
              QStringLiteral("processed"));
    EXPECT_EQ(database.fetchSession(QStringLiteral("a"))->labelSource,
              QStringLiteral("explicit_approval"));

    // The operations capture the database and the time by reference, so they may only run while
    // this test body is active. The context is the part of the log line between the brackets.
    struct Refusal {
        const char* name;
        std::function<void()> operation;
        QString context;
    };
    const std::vector<Refusal> refusals = {
        {"approval of a blank processed text",
         [&] { database.approveProcessedText(QStringLiteral("blank"), at); },
         QStringLiteral("approving the formatted result no matching row id=blank")},
        {"approval without processed text",
         [&] { database.approveProcessedText(QStringLiteral("none"), at); },
         QStringLiteral("approving the formatted result no matching row id=none")},
        {"correction of an unknown row",
         [&] { database.updateCorrection(QStringLiteral("x"), QStringLiteral("t"), at); },
         QStringLiteral("saving the correction no matching row id=x")},
        {"clearing an unknown row", [&] { database.clearCorrection(QStringLiteral("x")); },
         QStringLiteral("removing the label no matching row id=x")},
    };
    // The four contexts differ in action or id, so a line logged by an earlier refusal cannot make
    // up the count of a later one.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(failureOf(refusal.operation), noRow);
        ASSERT_TRUE(database.lastError().has_value());
        EXPECT_EQ(database.lastError()->detail(), noRow);
        EXPECT_EQ(test::loggedLineCount(QStringLiteral("Database error [") + refusal.context +
                                            QStringLiteral("]: ") + noRow,
                                        5),
                  1);
    }

    // The last refusal of the loop left an error behind, so this call also shows that a success
    // clears it. The row exists, which is what sets it apart from the refused id x.
    database.clearCorrection(QStringLiteral("none")); // no label: still a success
    EXPECT_FALSE(database.lastError().has_value());
    // Row a holds the approval from above. Text, source and time go together: a row left with only
    // some of them would be a label no reader could interpret.
    database.clearCorrection(QStringLiteral("a"));
    const SessionRecord cleared = *database.fetchSession(QStringLiteral("a"));
    EXPECT_EQ(cleared.correctedText, std::nullopt);
    EXPECT_EQ(cleared.labelSource, std::nullopt);
    EXPECT_EQ(cleared.labeledAt, std::nullopt);
}

TEST_F(DatabaseOperationsTest, LabelledExamplesFollowTheirContextAndOrder) {
    Database database(path());
    test::RawSqlite file(path());
    // id, created day, raw, corrected, profile, app, locale, label source
    file.exec(QStringLiteral(
        "INSERT INTO sessions (id, created_at, duration_ms, status, raw_text, corrected_text, "
        "profile_key, target_app_bundle_id, stt_locale, label_source) VALUES "
        "('short-old', '2024-05-01T00:00:00Z', 1, 'completed', 'ab', 'AB', 'p', NULL, 'ja-JP', "
        "'user_correction'),"
        "('short-new', '2024-05-02T00:00:00Z', 1, 'completed', 'cd', 'CD', 'p', NULL, 'ja-JP', "
        "'explicit_approval'),"
        "('long', '2024-05-03T00:00:00Z', 1, 'completed', 'a longer one', 'A longer one', 'p', "
        "NULL, 'ja-JP', 'user_correction'),"
        "('in-app', '2024-05-04T00:00:00Z', 1, 'completed', 'ef', 'EF', 'p', 'org.example', "
        "'ja-JP', 'user_correction'),"
        "('other-profile', '2024-05-05T00:00:00Z', 1, 'completed', 'gh', 'GH', 'q', NULL, "
        "'ja-JP', 'user_correction'),"
        "('other-locale', '2024-05-06T00:00:00Z', 1, 'completed', 'ij', 'IJ', 'p', NULL, "
        "'en-US', 'user_correction'),"
        "('old-row', '2024-05-07T00:00:00Z', 1, 'completed', 'kl', 'KL', NULL, NULL, NULL, "
        "'user_correction'),"
        "('odd-source', '2024-05-08T00:00:00Z', 1, 'completed', 'mn', 'MN', 'p', NULL, 'ja-JP', "
        "'guessed'),"
        "('blank-label', '2024-05-09T00:00:00Z', 1, 'completed', 'op', '  ', 'p', NULL, "
        "'ja-JP', 'user_correction');"));
    // Joins the ids in the order received, so one text comparison checks both which rows come back
    // and their order. No rows give an empty text, which is what the case with limit 0 expects.
    const auto ids = [&](LabeledExampleQuery query) {
        QStringList found;
        for (const LabeledTranscriptionExample& example : database.fetchLabeledExamples(query)) {
            found.append(example.sessionId);
        }
        return found.join(QLatin1Char(','));
    };
    // The scope most cases share: profile p, locale ja-JP and no application. The limit has to be
    // set, because a default query has a limit of 0 and returns nothing.
    LabeledExampleQuery context;
    context.profileKey = QStringLiteral("p");
    context.sttLocale = QStringLiteral("ja-JP");
    context.limit = 10;

    struct Case {
        const char* name;
        std::function<void(LabeledExampleQuery&)> adjust;
        const char* expected;
    };
    // Three of the nine rows appear in no expected list: old-row has neither profile nor locale,
    // odd-source has a label source the program does not know, and blank-label has a correction of
    // spaces only. Length is that of the raw text, so the two-letter rows come before the
    // twelve-letter one, and within equal length 2 May comes before 1 May.
    const std::vector<Case> cases = {
        {"no application: only rows without one, shortest first, newest first among equals",
         [](LabeledExampleQuery&) {}, "short-new,short-old,long"},
        {"newest first", [](LabeledExampleQuery& q) { q.recentFirst = true; },
         "long,short-new,short-old"},
        {"one application",
         [](LabeledExampleQuery& q) { q.targetAppBundleId = QStringLiteral("org.example"); },
         "in-app"},
        {"any application", [](LabeledExampleQuery& q) { q.matchAnyApp = true; },
         "in-app,short-new,short-old,long"},
        {"any profile", [](LabeledExampleQuery& q) { q.matchAnyProfile = true; },
         "other-profile,short-new,short-old,long"},
        {"any scope: a row labelled without profile or locale is never returned",
         [](LabeledExampleQuery& q) { q.matchAnyScope = true; },
         "other-locale,other-profile,in-app,short-new,short-old,long"},
        {"limit", [](LabeledExampleQuery& q) { q.limit = 2; }, "short-new,short-old"},
        {"zero limit", [](LabeledExampleQuery& q) { q.limit = 0; }, ""},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy of the shared scope, so a flag set in one case does not
        // carry over into the next.
        LabeledExampleQuery query = context;
        c.adjust(query);
        EXPECT_EQ(ids(query), QString::fromUtf8(c.expected)) << c.name;
    }
    // The limit counts the rows read, the unusable newest one among them.
    const QList<LabeledTranscriptionExample> all = database.fetchAllLabeledExamples(3);
    // Among the two-letter rows, newest first, blank-label and old-row are left out before the
    // limit applies. The three rows read are odd-source, other-locale and other-profile; the first
    // is then dropped for its source, which leaves two. Had the limit counted usable rows only,
    // in-app would have been a third.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1), (LabeledTranscriptionExample{
                             QStringLiteral("other-profile"), QStringLiteral("gh"),
                             QStringLiteral("GH"), QStringLiteral("q"), std::nullopt,
                             QStringLiteral("ja-JP"), SessionLabelSource::userCorrection}));
    // With room for everything usable the order is other-locale, other-profile, in-app, short-new,
    // so index 3 is the one approved row. The others carry a user correction.
    const QList<LabeledTranscriptionExample> approved = database.fetchAllLabeledExamples(10);
    EXPECT_EQ(approved.at(3).labelSource, SessionLabelSource::explicitApproval);
    // From here on there is no connection to read with, so the empty results below can only come
    // from the early answer to a limit of 0.
    database.close();
    EXPECT_TRUE(database.fetchLabeledExamples(LabeledExampleQuery{}).isEmpty())
        << "a limit of 0 never needs the connection";
    EXPECT_TRUE(database.fetchAllLabeledExamples(0).isEmpty());
}

TEST_F(DatabaseOperationsTest, OutcomeCountsAndPruning) {
    Database database(path());
    // A table without rows gives an empty map, not an entry with a count of 0.
    EXPECT_TRUE(database.groupedCounts(OutcomeColumn::guardReason).isEmpty());
    test::RawSqlite(path()).exec(QStringLiteral(
        "INSERT INTO sessions (id, created_at, duration_ms, status, guard_outcome, "
        "guard_reason) VALUES "
        "('1', '2024-04-01T00:00:00Z', 1, 'completed', 'accepted', NULL),"
        "('2', '2024-04-20T00:00:00Z', 1, 'completed', 'rejected', 'contentAdded'),"
        "('3', '2024-05-01T00:00:00Z', 1, 'completed', 'rejected', '  '),"
        "('4', '2024-05-02T00:00:00Z', 1, 'completed', 'rejected', 'contentAdded');"));
    // Rows 2, 3 and 4 are rejected and row 1 is accepted, so the counts add up to the four rows.
    EXPECT_EQ(
        database.groupedCounts(OutcomeColumn::guardOutcome),
        (QHash<QString, qint64>{{QStringLiteral("accepted"), 1}, {QStringLiteral("rejected"), 3}}));
    // Only rows 2 and 4 count. The NULL of row 1 and the two spaces of row 3 are left out instead
    // of forming a group of their own.
    EXPECT_EQ(database.groupedCounts(OutcomeColumn::guardReason),
              (QHash<QString, qint64>{{QStringLiteral("contentAdded"), 2}}));
    EXPECT_TRUE(database.groupedCounts(OutcomeColumn::formattingSkipReason).isEmpty());

    // Fails on purpose, to leave a recorded error which the prune after it must clear.
    EXPECT_THROW(database.clearCorrection(QStringLiteral("unknown")), VoiceInputError);
    ASSERT_TRUE(database.lastError().has_value());
    EXPECT_EQ(database.deleteSessions(utc(2024, 1, 1)), 0);
    EXPECT_FALSE(database.lastError().has_value()) << "a prune that deletes nothing clears it";
    // The limit is exclusive. Both April rows go, while row 3, created at exactly
    // 2024-05-01T00:00:00Z, stays together with row 4.
    EXPECT_EQ(database.deleteSessions(utc(2024, 5, 1)), 2);
    EXPECT_EQ(database.sessionRowCount(), 2);
}

// Each failure with its message and, where it is recorded, the context of its log line.
TEST_F(DatabaseOperationsTest, FailureTable) {
    const QString noConnection =
        QStringLiteral("no database connection (opening the history failed)");
    // Later than the row of 1 May that the lambdas below insert. The pruning case depends on this:
    // with an earlier time no row would match and its trigger would not fire.
    const QDateTime now = utc(2024, 6, 1);
    // A file stuck at version 1: its step to version 2 failed on a column it already had.
    const auto stuckAtVersion1 = [](test::RawSqlite& file) {
        // The table already has corrected_text but none of the other version 2 columns. The step
        // to version 2 fails on that first column, yet the connection stays usable. That is how
        // the preparation cases below reach a table without profile_key, label_source and
        // guard_outcome.
        file.exec(QStringLiteral("CREATE TABLE sessions (id TEXT PRIMARY KEY, created_at TEXT "
                                 "NOT NULL, duration_ms INTEGER NOT NULL, raw_text TEXT, "
                                 "processed_text TEXT, target_app_bundle_id TEXT, stt_provider "
                                 "TEXT, llm_provider TEXT, status TEXT NOT NULL, error_message "
                                 "TEXT, corrected_text TEXT);"
                                 "INSERT INTO sessions (id, created_at, duration_ms, status) "
                                 "VALUES ('row', '2024-05-01T00:00:00Z', 1, 'completed');"
                                 "PRAGMA user_version = 1;"));
    };
    // Used alone, the row makes a later insert with the same id collide. Inside guarded it gives
    // the triggers something to act on.
    const auto withRow = [](test::RawSqlite& file) {
        file.exec(QStringLiteral("INSERT INTO sessions (id, created_at, duration_ms, status) "
                                 "VALUES ('row', '2024-05-01T00:00:00Z', 1, 'completed');"));
    };
    // SQLite runs a trigger once per affected row, so with an empty table the DELETE and the
    // UPDATE would succeed. The row therefore goes in first. The text kept is what SQLite then
    // reports as the reason.
    const auto guarded = [&](test::RawSqlite& file) {
        withRow(file);
        file.exec(QStringLiteral(
            "CREATE TRIGGER keep_rows BEFORE DELETE ON sessions BEGIN SELECT RAISE(ABORT, "
            "'kept'); END;"
            "CREATE TRIGGER keep_labels BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, "
            "'kept'); END;"));
    };

    enum class Setup { fresh, before, missingFolder };
    // For the setups fresh and before, prepare must be set, since the loop calls it unchecked and
    // an empty std::function throws when called. With missingFolder it is not called and may be
    // null.
    struct Case {
        const char* name;
        Setup setup;
        // Writes the file before the program opens it (Setup::before) or after (fresh).
        std::function<void(test::RawSqlite&)> prepare;
        std::function<void(Database&)> operation; // none: the failure is the opening's
        QString message;
        QString context; // empty: not recorded
    };
    // What follows the last colon of a message is mostly SQLite's own text, which names the first
    // column it cannot resolve. Changing the column order of a statement can therefore change the
    // expected message.
    const std::vector<Case> cases = {
        {"open", Setup::missingFolder, nullptr, nullptr,
         QStringLiteral("cannot open the database: unable to open database file"),
         QStringLiteral("initialization")},
        {"no connection", Setup::missingFolder, nullptr, [](Database& d) { d.sessionRowCount(); },
         noConnection, QString()},
        {"no connection, save", Setup::missingFolder, nullptr,
         [](Database& d) {
             d.saveSession(dictation(QStringLiteral("x"), QDateTime::currentDateTimeUtc()));
         },
         noConnection, QString()},
        {"no connection, delete all", Setup::missingFolder, nullptr,
         [](Database& d) { d.deleteAllSessions(); }, noConnection, QString()},
        {"negative version", Setup::before,
         [](test::RawSqlite& f) { f.exec(QStringLiteral("PRAGMA user_version = -1;")); }, nullptr,
         QStringLiteral("the database schema migration did not finish: version=-1"),
         QStringLiteral("initialization")},
        {"version 1 table", Setup::before,
         [](test::RawSqlite& f) {
             // Tables and indexes share one namespace in SQLite. The index takes the name sessions
             // without any such table existing, so the creation of the table is what fails.
             f.exec(QStringLiteral("CREATE TABLE other (x); CREATE INDEX sessions ON other (x);"));
         },
         nullptr, QStringLiteral("CREATE TABLE failed: there is already an index named sessions"),
         QStringLiteral("initialization")},
        {"legacy column removal", Setup::before,
         [](test::RawSqlite& f) {
             // An unversioned table whose created_at lacks NOT NULL, with a row that leaves it
             // empty. Copying that row into the stricter sessions_new breaks the constraint, which
             // fails the rebuild halfway.
             f.exec(QStringLiteral(
                 "CREATE TABLE sessions (id TEXT PRIMARY KEY, created_at TEXT, duration_ms "
                 "INTEGER, raw_text TEXT, processed_text TEXT, target_app_bundle_id TEXT, "
                 "stt_provider TEXT, llm_provider TEXT, status TEXT, error_message TEXT, mode "
                 "TEXT); INSERT INTO sessions (id, duration_ms, status) VALUES ('r', 1, 'c');"));
         },
         nullptr,
         QStringLiteral("migration removing the mode column failed: NOT NULL constraint failed: "
                        "sessions_new.created_at"),
         QStringLiteral("initialization")},
        {"version 2 script", Setup::before, stuckAtVersion1, nullptr,
         QStringLiteral("migration to version 2 failed: duplicate column name: "
                        "corrected_text"),
         QStringLiteral("initialization")},
        {"version 3 script", Setup::before,
         [](test::RawSqlite& f) {
             // Claims version 2 but already has the column that version 3 adds, so only the last
             // step has something to trip over.
             f.exec(QStringLiteral(
                 "CREATE TABLE sessions (id TEXT PRIMARY KEY, created_at TEXT NOT NULL, "
                 "duration_ms INTEGER NOT NULL, raw_text TEXT, processed_text TEXT, "
                 "target_app_bundle_id TEXT, stt_provider TEXT, llm_provider TEXT, status TEXT "
                 "NOT NULL, error_message TEXT, corrected_text TEXT, profile_key TEXT, stt_locale "
                 "TEXT, label_source TEXT, labeled_at TEXT, guard_outcome TEXT, guard_reason "
                 "TEXT, formatting_skip_reason TEXT); PRAGMA user_version = 2;"));
         },
         nullptr,
         QStringLiteral("migration to version 3 failed: duplicate column name: "
                        "formatting_skip_reason"),
         QStringLiteral("initialization")},
        {"insert, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) {
             d.saveSession(dictation(QStringLiteral("x"), QDateTime::currentDateTimeUtc()));
         },
         QStringLiteral("cannot prepare INSERT: table sessions has no column named "
                        "profile_key"),
         QStringLiteral("saveSession prepare")},
        {"page, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) { d.fetchSessions(10, 0); },
         QStringLiteral("cannot prepare SELECT: no such column: profile_key"),
         QStringLiteral("fetchSessions prepare")},
        {"one row, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) { d.fetchSession(QStringLiteral("row")); },
         QStringLiteral("cannot prepare the session lookup: no such column: profile_key"),
         QStringLiteral("fetchSession prepare")},
        {"correction, preparation", Setup::before, stuckAtVersion1,
         [&](Database& d) { d.updateCorrection(QStringLiteral("row"), QStringLiteral("t"), now); },
         QStringLiteral("cannot prepare the correction UPDATE: no such column: label_source"),
         QStringLiteral("updateLabel prepare")},
        {"approval, preparation", Setup::before, stuckAtVersion1,
         [&](Database& d) { d.approveProcessedText(QStringLiteral("row"), now); },
         QStringLiteral("cannot prepare the approval UPDATE: no such column: label_source"),
         QStringLiteral("approveProcessedText prepare")},
        {"clearing, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) { d.clearCorrection(QStringLiteral("row")); },
         QStringLiteral("cannot prepare the label removal UPDATE: no such column: label_source"),
         QStringLiteral("clearCorrection prepare")},
        {"labelled rows, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) { d.fetchAllLabeledExamples(5); },
         QStringLiteral("cannot prepare the SELECT of corrected history: no such column: "
                        "profile_key"),
         QStringLiteral("fetchLabeledExamples prepare")},
        {"grouped counts, preparation", Setup::before, stuckAtVersion1,
         [](Database& d) { d.groupedCounts(OutcomeColumn::guardOutcome); },
         QStringLiteral("cannot prepare the outcome counts: no such column: guard_outcome"),
         QString()},
        {"insert, step", Setup::fresh, withRow,
         [](Database& d) {
             // The id is the one withRow inserted. Saving is a plain insert: an existing dictation
             // is reported as a conflict and not overwritten.
             d.saveSession(dictation(QStringLiteral("row"), QDateTime::currentDateTimeUtc()));
         },
         QStringLiteral("INSERT failed: UNIQUE constraint failed: sessions.id"),
         QStringLiteral("saveSession id=row")},
        {"label update, step", Setup::fresh, guarded,
         [&](Database& d) { d.updateCorrection(QStringLiteral("row"), QStringLiteral("t"), now); },
         QStringLiteral("saving the correction failed: kept"),
         QStringLiteral("saving the correction id=row")},
        {"delete all", Setup::fresh, guarded, [](Database& d) { d.deleteAllSessions(); },
         QStringLiteral("deleting all sessions failed: kept"), QStringLiteral("deleteAllSessions")},
        {"pruning, step", Setup::fresh, guarded, [&](Database& d) { d.deleteSessions(now); },
         QStringLiteral("deleting expired sessions failed: kept"),
         QStringLiteral("deleteSessions(olderThan:)")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets its own numbered folder, 1 for the first, so no file, journal or
        // set-aside copy of one case can affect the opening in another.
        const QString folder = dir_.filePath(QString::number(++n));
        QDir().mkpath(folder);
        QString file = QDir(folder).filePath(QStringLiteral("database.sqlite"));
        if (c.setup == Setup::missingFolder) {
            // The numbered folder exists but its subfolder missing does not. SQLite creates files,
            // not folders, so the opening fails without any need to change access rights.
            file = QDir(folder).filePath(QStringLiteral("missing/database.sqlite"));
        } else if (c.setup == Setup::before) {
            // Lives only in this branch, so its connection is gone before Database opens the file
            // and cannot hold a lock on it.
            test::RawSqlite raw(file);
            c.prepare(raw);
        }
        Database database(file);
        if (c.setup == Setup::fresh) {
            // A fresh file has to open without an error. Otherwise the failure found further down
            // could be that of the opening and not that of the operation.
            ASSERT_FALSE(database.lastError().has_value());
            test::RawSqlite raw(file);
            c.prepare(raw);
        }
        // The opening may already have left an error, as it does with a missing folder or a table
        // stuck at version 1. For unrecorded failures the state after the operation is therefore
        // compared with this one, not with none.
        const std::optional<VoiceInputError> before = database.lastError();
        QString message;
        // Cases without an operation test the opening itself. Its failure is not thrown by the
        // constructor but kept in lastError, so it is read from there. If nothing failed, the
        // message stays empty and the comparison below fails.
        if (c.operation) {
            message = failureOf([&] { c.operation(database); });
        } else if (database.lastError()) {
            message = database.lastError()->detail();
        }
        EXPECT_EQ(message, c.message);
        if (c.context.isEmpty()) {
            EXPECT_EQ(database.lastError().has_value(), before.has_value()) << "not recorded";
        } else {
            // In the stuck cases the error of the failed migration was there first. Comparing the
            // text shows that the error of the operation has replaced it.
            ASSERT_TRUE(database.lastError().has_value());
            EXPECT_EQ(database.lastError()->detail(), c.message);
            EXPECT_EQ(test::loggedLineCount(QStringLiteral("Database error [") + c.context +
                                                QStringLiteral("]: ") + c.message,
                                            5),
                      1);
        }
    }
}

// A read that SQLite cannot finish must fail rather than pass a part of the history off as all
// of it.
TEST_F(DatabaseOperationsTest, AReadThatCannotFinishFailsInsteadOfReturningPartOfTheRows) {
    Database database(path());
    for (int n = 0; n < 3; ++n) {
        SessionRecord record = dictation(QString::number(n), utc(2024, 5, 1 + n));
        // Label, source, profile and locale are all needed: a row without a profile or a locale is
        // left out of the labelled examples, and the second read below would have nothing to fail
        // on.
        record.correctedText = QStringLiteral("label");
        record.labelSource = QStringLiteral("user_correction");
        record.profileKey = QStringLiteral("p");
        record.sttLocale = QStringLiteral("en-US");
        database.saveSession(record);
    }
    test::RawSqlite other(path());
    // An exclusive transaction in rollback journal mode keeps out readers as well as writers. A
    // transaction that only reserved writing would let both reads below succeed.
    other.exec(QStringLiteral("BEGIN EXCLUSIVE;"));
    // The text speaks of the SELECT and not of its preparation, so the failure came while rows
    // were being fetched. That is the point where ending the loop early would have looked like the
    // end of the history.
    EXPECT_EQ(failureOf([&] { database.fetchSessions(10, 0); }),
              QStringLiteral("SELECT failed: database is locked"));
    EXPECT_EQ(failureOf([&] { database.fetchAllLabeledExamples(10); }),
              QStringLiteral("SELECT of corrected history failed: database is locked"));
    other.exec(QStringLiteral("ROLLBACK;"));
    // The same connection reads all three rows once the lock is gone, so a failed read leaves no
    // unfinished statement in its way.
    EXPECT_EQ(database.fetchSessions(10, 0).size(), 3);
}

// Text the recogniser or the user produced, however odd, is stored without loss or is
// replaced visibly; it never costs the row.
TEST_F(DatabaseOperationsTest, UnusualTextsKeepTheirRows) {
    Database database(path());
    // Twelve characters, with the NUL as the seventh. Code that treated the text as a C string
    // would keep only the first six.
    const QString withNul = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after");
    // Half of a surrogate pair has no UTF-8 form, and SQLite receives UTF-8. The conversion puts
    // U+FFFD in its place, so the loss can be seen and the letters on both sides stay.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    // 7 characters times 2143 are 15,001, and the end marker makes 15,004. In UTF-8 that is 45,006
    // bytes, as each Japanese character takes three. The marker shows that the tail was not cut
    // off.
    const QString longText = QString(QStringLiteral("長い文章です。")).repeated(2143) +
                             QStringLiteral("end"); // 15,004 characters
    // These signs consist of several code points, joined by zero-width joiners, paired as regional
    // indicators or followed by a skin tone. Cutting or normalising anywhere inside would change
    // them.
    const QString emoji =
        QStringLiteral("家族 👨‍👩‍👧‍👦 と 🇯🇵 と 👍🏽");
    struct Case {
        const char* id;
        QString text;
        QString stored;
    };
    const std::vector<Case> cases = {
        {"nul", withNul, withNul},
        {"surrogate", loneSurrogate, QStringLiteral("a\uFFFDb")},
        {"long", longText, longText},
        {"emoji", emoji, emoji},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SessionRecord record =
            dictation(QString::fromUtf8(c.id), QDateTime::currentDateTimeUtc(), c.text);
        record.rawText = c.text;
        ASSERT_NO_THROW(database.saveSession(record));
        // The sign is added at the very end, so the comparison below also shows that the text
        // behind a NUL survives in the correction, which is bound by an UPDATE and not by the
        // INSERT.
        ASSERT_NO_THROW(database.updateCorrection(record.id, c.text + QStringLiteral("!"),
                                                  QDateTime::currentDateTimeUtc()));
        const std::optional<SessionRecord> stored = database.fetchSession(record.id);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(stored->rawText, c.stored);
        EXPECT_EQ(stored->processedText, c.stored);
        EXPECT_EQ(stored->correctedText, c.stored + QStringLiteral("!"));
    }
    EXPECT_EQ(database.sessionRowCount(), 4);
}

// Deleted dictations leave no trace in the file: secure deletion overwrites their pages.
TEST_F(DatabaseOperationsTest, DeletedTextsLeaveNoByteInTheFile) {
    // Searches the bytes of the file without SQLite, since a query would not show what is left in
    // freed pages. A failed opening must fail the test by itself, because it would otherwise read
    // as "marker not found", the very result hoped for below.
    const auto fileHolds = [&](const QString& marker) {
        QFile file(path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().contains(marker.toUtf8());
    };
    Database database(path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int n = 0; n < 40; ++n) {
        // Even numbers are old, so 20 of the 40 records lie 40 days back, beyond the 30-day limit
        // used below, and the two kinds alternate in the table.
        const bool old = n % 2 == 0;
        // One text is at least 12 characters times 300, or 3,600 bytes, and it is stored twice per
        // row. That is more than a page of 4,096 bytes, SQLite's default, so the texts spill onto
        // further pages which deleting sets free.
        SessionRecord record = dictation(
            QStringLiteral("r%1").arg(n), old ? now.addDays(-40) : now,
            QString(old ? QStringLiteral("OLDMARKER-%1 ") : QStringLiteral("NEWMARKER-%1 "))
                .arg(n)
                .repeated(300));
        record.rawText = record.processedText;
        database.saveSession(record);
        if (old) {
            database.updateCorrection(record.id, QStringLiteral("OLDLABEL-%1").arg(n), now);
        }
    }
    // Proves that the markers can be found in the file as plain bytes. Without this the searches
    // that must find nothing would prove nothing.
    ASSERT_TRUE(fileHolds(QStringLiteral("OLDMARKER-0 ")));
    ASSERT_TRUE(fileHolds(QStringLiteral("OLDLABEL-0")));

    EXPECT_EQ(database.deleteSessions(now.addDays(-30)), 20);
    EXPECT_FALSE(fileHolds(QStringLiteral("OLDMARKER-")));
    EXPECT_FALSE(fileHolds(QStringLiteral("OLDLABEL-")));
    // The space after the number keeps NEWMARKER-11 and its like from matching. A record that was
    // not deleted must survive the overwriting of its neighbours.
    EXPECT_TRUE(fileHolds(QStringLiteral("NEWMARKER-1 ")));

    database.deleteAllSessions();
    EXPECT_FALSE(fileHolds(QStringLiteral("NEWMARKER-")));
    // A rollback journal holds the former content of changed pages, so one left behind would still
    // contain the deleted texts.
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral("-journal")));
}

} // namespace
} // namespace pemroy
