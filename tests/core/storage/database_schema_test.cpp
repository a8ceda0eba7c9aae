// The history file across its formats: new files, every older version, files from a newer
// build, damaged files, locks held by another process, and who may read the file.
#include "core/storage/database.h"
#include "core/storage/raw_sqlite.h"
#include "support/log_lines.h"
#include "support/scoped_platform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace pemroy {
namespace {

// The %1 after the last column takes either nothing or a comma with one more column, which is how
// the same text serves for files with and without the legacy mode column. These are formats
// already on users' disks, so the text must not follow later schema changes.
const QString kVersion1Table = QStringLiteral("CREATE TABLE sessions (\n"
                                              "    id TEXT PRIMARY KEY,\n"
                                              "    created_at TEXT NOT NULL,\n"
                                              "    duration_ms INTEGER NOT NULL,\n"
                                              "    raw_text TEXT,\n"
                                              "    processed_text TEXT,\n"
                                              "    target_app_bundle_id TEXT,\n"
                                              "    stt_provider TEXT,\n"
                                              "    llm_provider TEXT,\n"
                                              "    status TEXT NOT NULL,\n"
                                              "    error_message TEXT%1\n"
                                              ");");

// Adds the seven version 2 columns in the order the comparison with kVersion3Columns expects,
// since ALTER TABLE appends each at the end. The index covers only rows that have a correction.
const QString kVersion2Columns = QStringLiteral(
    "ALTER TABLE sessions ADD COLUMN corrected_text TEXT;"
    "ALTER TABLE sessions ADD COLUMN profile_key TEXT;"
    "ALTER TABLE sessions ADD COLUMN stt_locale TEXT;"
    "ALTER TABLE sessions ADD COLUMN label_source TEXT;"
    "ALTER TABLE sessions ADD COLUMN labeled_at TEXT;"
    "ALTER TABLE sessions ADD COLUMN guard_outcome TEXT;"
    "ALTER TABLE sessions ADD COLUMN guard_reason TEXT;"
    "CREATE INDEX sessions_labeled_context_created_idx ON sessions (profile_key, "
    "target_app_bundle_id, stt_locale, created_at DESC) WHERE corrected_text IS NOT NULL;");

// Ten columns of version 1, seven of version 2 and one of version 3, in table order. New and
// migrated files are both compared with this list, so a column added in the middle for new files
// alone would fail.
const QStringList kVersion3Columns = {
    QStringLiteral("id"),
    QStringLiteral("created_at"),
    QStringLiteral("duration_ms"),
    QStringLiteral("raw_text"),
    QStringLiteral("processed_text"),
    QStringLiteral("target_app_bundle_id"),
    QStringLiteral("stt_provider"),
    QStringLiteral("llm_provider"),
    QStringLiteral("status"),
    QStringLiteral("error_message"),
    QStringLiteral("corrected_text"),
    QStringLiteral("profile_key"),
    QStringLiteral("stt_locale"),
    QStringLiteral("label_source"),
    QStringLiteral("labeled_at"),
    QStringLiteral("guard_outcome"),
    QStringLiteral("guard_reason"),
    QStringLiteral("formatting_skip_reason"),
};

// Covers the whole file, so even a change in SQLite's header, where the schema version is kept,
// gives another digest. Callers close their Database first, so that nothing is still to be
// written.
QByteArray fileDigest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// stat follows links, so for a link this gives the rights of its target. The mask drops the file
// type. A path that does not exist leaves the zeroed structure as it is and gives 0, which matches
// none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

class DatabaseSchemaTest : public ::testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("database.sqlite")) const {
        return dir_.filePath(name);
    }

    // Three dictations in a version 1 table (with the legacy "mode" column when asked).
    void writeVersion1File(bool withModeColumn, int userVersion) {
        test::RawSqlite file(path());
        // A plain CREATE TABLE, so no sessions table may exist at this path yet. A test that
        // writes several files in turn has to remove the previous one.
        file.exec(
            kVersion1Table.arg(withModeColumn ? QStringLiteral(",\n    mode TEXT") : QString()));
        // For n = 2 the row is row2, of 2024-05-02T10:00:00Z, lasting 2000 ms, with the text raw
        // 2. The differing days fix the order in which the rows must come back.
        for (int n = 1; n <= 3; ++n) {
            const QString number = QString::number(n);
            file.exec(QStringLiteral("INSERT INTO sessions (id, created_at, duration_ms, "
                                     "raw_text, processed_text, status") +
                      (withModeColumn ? QStringLiteral(", mode") : QString()) +
                      QStringLiteral(") VALUES ('row") + number + QStringLiteral("', '2024-05-0") +
                      number + QStringLiteral("T10:00:00Z', ") + number +
                      QStringLiteral("000, 'raw ") + number + QStringLiteral("', 'processed ") +
                      number + QStringLiteral("', 'completed'") +
                      (withModeColumn ? QStringLiteral(", 'dictation'") : QString()) +
                      QStringLiteral(");"));
        }
        // Version 0 is also what SQLite reports for a file that never had one set, so passing 0
        // gives a file from before versions were kept.
        file.exec(QStringLiteral("PRAGMA user_version = %1;").arg(userVersion));
    }

    // Goes through the version 1 file as a real upgrade would, so the new columns stand after the
    // old ones. Only row1 gets a label; the other two rows keep NULL in every added column.
    void writeVersion2File() {
        writeVersion1File(false, 1);
        test::RawSqlite file(path());
        file.exec(kVersion2Columns);
        file.exec(QStringLiteral("UPDATE sessions SET corrected_text = 'fixed 1', profile_key = "
                                 "'general', stt_locale = 'en-US', label_source = "
                                 "'user_correction', labeled_at = '2024-05-02T00:00:00Z' "
                                 "WHERE id = 'row1';"
                                 "PRAGMA user_version = 2;"));
    }

    QStringList columns() {
        return test::RawSqlite(path()).column(QStringLiteral("SELECT name FROM "
                                                             "pragma_table_info('sessions');"));
    }
    QString userVersion() {
        return test::RawSqlite(path()).value(QStringLiteral("PRAGMA user_version;"));
    }
    // SQLite makes an index of its own for the text primary key, which the filter leaves out.
    // Sorting by name makes the result independent of the order in which the indexes were created.
    QStringList indexes() {
        return test::RawSqlite(path()).column(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT "
                           "LIKE 'sqlite_autoindex%' ORDER BY name;"));
    }

    test::ScopedPlatform platform_;
    QTemporaryDir dir_;
};

TEST_F(DatabaseSchemaTest, ANewFileReachesTheCurrentVersionWithBothIndexes) {
    {
        // The inner block closes the connection before the checks, so they see what is in the file
        // and not what a live connection still holds.
        Database database(path());
        EXPECT_TRUE(database.isOpen());
        EXPECT_FALSE(database.lastError().has_value());
        EXPECT_EQ(database.sessionRowCount(), 0);
    }
    EXPECT_EQ(userVersion(), QStringLiteral("3"));
    EXPECT_EQ(columns(), kVersion3Columns);
    EXPECT_EQ(indexes(), (QStringList{QStringLiteral("sessions_created_at_idx"),
                                      QStringLiteral("sessions_labeled_context_created_idx")}));
    EXPECT_EQ(test::RawSqlite(path()).value(QStringLiteral("PRAGMA integrity_check;")),
              QStringLiteral("ok"));
}

// Every older format moves forward keeping every dictation and what was stored for it.
TEST_F(DatabaseSchemaTest, EveryOlderVersionMigratesForwardKeepingEveryRow) {
    // The text in logged is null where no particular line is expected; the loop then skips the log
    // check.
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"legacy with the mode column", [&] { writeVersion1File(true, 0); },
         "Legacy DB migration completed (rows=3)"},
        {"legacy without the mode column", [&] { writeVersion1File(false, 0); },
         "Legacy DB already matches current schema; skipping column migration"},
        {"version 1", [&] { writeVersion1File(false, 1); }, nullptr},
        {"version 2", [&] { writeVersion2File(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writers create their table anew and would fail on the file of the case before. On
        // the first pass there is nothing to remove, which does no harm.
        QFile::remove(path());
        c.write();
        {
            Database database(path());
            EXPECT_FALSE(database.lastError().has_value());
            const QList<SessionRecord> rows = database.fetchSessions(10, 0);
            ASSERT_EQ(rows.size(), 3);
            // The newest row comes first, so row1 of 1 May is at index 2 and row3 at index 0. The
            // duration 1000 is its number followed by three zeros.
            EXPECT_EQ(rows.at(2).id, QStringLiteral("row1"));
            EXPECT_EQ(rows.at(2).rawText, QStringLiteral("raw 1"));
            EXPECT_EQ(rows.at(2).processedText, QStringLiteral("processed 1"));
            EXPECT_EQ(rows.at(2).durationMs, 1000);
            EXPECT_EQ(rows.at(2).createdAt,
                      QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()));
            EXPECT_EQ(rows.at(0).id, QStringLiteral("row3"));
        }
        EXPECT_EQ(userVersion(), QStringLiteral("3"));
        // All four starting points must end with the same columns in the same order. For the first
        // case this also shows that the mode column is gone.
        EXPECT_EQ(columns(), kVersion3Columns);
        if (c.logged != nullptr) {
            EXPECT_EQ(test::loggedLineCount(QString::fromUtf8(c.logged), 20), 1);
        }
    }
}

TEST_F(DatabaseSchemaTest, AVersionTwoLabelSurvivesTheMigration) {
    writeVersion2File();
    Database database(path());
    // Repeats the profile and locale that writeVersion2File gave row1 and names no application, as
    // the row has none. The other two rows carry no label, so exactly one example remains.
    LabeledExampleQuery query;
    query.profileKey = QStringLiteral("general");
    query.sttLocale = QStringLiteral("en-US");
    query.limit = 5;
    const QList<LabeledTranscriptionExample> examples = database.fetchLabeledExamples(query);
    ASSERT_EQ(examples.size(), 1);
    EXPECT_EQ(examples.first().correctedText, QStringLiteral("fixed 1"));
}

TEST_F(DatabaseSchemaTest, AFileOfANewerBuildIsRefusedAndLeftByteForByte) {
    { Database current(path()); }
    // One above the version this code writes, the smallest number it has to refuse. The digest is
    // taken after this change, so it describes the file exactly as Database finds it.
    test::RawSqlite(path()).exec(QStringLiteral("PRAGMA user_version = 4;"));
    const QByteArray before = fileDigest(path());

    Database database(path());
    ASSERT_TRUE(database.lastError().has_value());
    EXPECT_EQ(database.lastError()->detail(),
              QStringLiteral("unsupported newer database schema: version=4"));
    EXPECT_EQ(
        test::loggedLineCount(
            QStringLiteral("Database error [initialization]: unsupported newer database schema: "
                           "version=4"),
            10),
        1);
    database.close();
    EXPECT_EQ(fileDigest(path()), before);
    // No journal and no set-aside copy may appear beside the file: a newer format is refused in
    // place and not handled like damage.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("database.sqlite")});
}

// What this build cannot read it must not change either: a newer file is neither written nor
// pruned, and the history stays off for the run.
TEST_F(DatabaseSchemaTest, AFileOfANewerBuildIsNeitherWrittenNorPruned) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        Database current(path());
        SessionRecord old;
        old.id = QStringLiteral("sixty days old");
        // Twice as old as the 30-day limit used below, so a prune that did run would remove this
        // row, and both the digest and the row count would show it.
        old.createdAt = now.addDays(-60);
        old.status = QStringLiteral("completed");
        current.saveSession(old);
    }
    test::RawSqlite(path()).exec(QStringLiteral("PRAGMA user_version = 99;"));
    const QByteArray before = fileDigest(path());

    Database database(path());
    EXPECT_EQ(database.newerSchemaVersion(), 99);
    SessionRecord fresh;
    fresh.id = QStringLiteral("new");
    fresh.createdAt = now;
    fresh.status = QStringLiteral("completed");
    // Each of the four calls would change the file if it went through: a prune, an insert, a full
    // deletion and an update of an existing row.
    EXPECT_THROW(database.deleteSessions(now.addDays(-30)), VoiceInputError);
    EXPECT_THROW(database.saveSession(fresh), VoiceInputError);
    EXPECT_THROW(database.deleteAllSessions(), VoiceInputError);
    EXPECT_THROW(
        database.updateCorrection(QStringLiteral("sixty days old"), QStringLiteral("label"), now),
        VoiceInputError);
    database.close();
    EXPECT_EQ(fileDigest(path()), before);
    EXPECT_EQ(test::RawSqlite(path()).value(QStringLiteral("SELECT COUNT(*) FROM sessions;")),
              QStringLiteral("1"));
}

// A damaged file must not end the history for good: it is kept aside for the user, and a
// fresh file takes its place.
TEST_F(DatabaseSchemaTest, ADamagedFileIsSetAsideAndAFreshOneWorks) {
    // 34 characters times 200 are 6,800 bytes, which do not begin with the signature of an SQLite
    // file. That is what makes SQLite reject it as no database.
    const QByteArray junk = QByteArray("this is not a history file at all ").repeated(200);
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(junk);
    }

    Database database(path());
    // Open and in error at once: the replacement file works, while lastError still says why the
    // old one had to go. A caller must not take an error here to mean that there is no connection.
    ASSERT_TRUE(database.isOpen());
    ASSERT_TRUE(database.lastError().has_value());
    EXPECT_TRUE(database.lastError()->detail().contains(QStringLiteral("file is not a database")))
        << database.lastError()->detail().toStdString();
    EXPECT_EQ(test::loggedLineCount(QStringLiteral("Damaged history file set aside as "
                                                   "database.sqlite.corrupt-"),
                                    10),
              1);

    const QStringList aside =
        QDir(dir_.path()).entryList({QStringLiteral("database.sqlite.corrupt-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << aside.join(QLatin1Char(' ')).toStdString();
    // The user is told which file went where, not only the log.
    EXPECT_EQ(database.setAsidePath(), dir_.filePath(aside.at(0)));
    // The suffix is eight digits, a hyphen and six digits. It differs from run to run, so only its
    // shape can be checked.
    EXPECT_TRUE(aside.at(0).contains(
        QRegularExpression(QStringLiteral("^database\\.sqlite\\.corrupt-\\d{8}-\\d{6}$"))));
    QFile kept(dir_.filePath(aside.at(0)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old file is moved and not rewritten, so whatever could still be rescued from it is there
    // byte for byte.
    EXPECT_EQ(kept.readAll(), junk);

    SessionRecord record;
    record.id = QStringLiteral("after");
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.status = QStringLiteral("completed");
    // The first successful save clears the error about the damage. Someone who wants to show it
    // has to read it before that.
    database.saveSession(record);
    EXPECT_FALSE(database.lastError().has_value());
    EXPECT_EQ(database.sessionRowCount(), 1);
    database.deleteAllSessions();
    EXPECT_EQ(userVersion(), QStringLiteral("3"));
}

TEST_F(DatabaseSchemaTest, AWriteLockOfAnotherProcessFailsTheMigrationAfterTheBusyTimeout) {
    // An older version is needed because only a file that must be migrated makes the opening ask
    // for the write lock.
    writeVersion2File();
    test::RawSqlite other(path());
    // Takes the write lock but lets others go on reading, so Database can still read the version
    // and fails only when it begins its own transaction.
    other.exec(QStringLiteral("BEGIN IMMEDIATE;"));
    QElapsedTimer waited;
    waited.start();

    Database database(path());
    // A wait of up to 100 ms less than the timeout is accepted. The lower bound shows that the
    // opening really waited for the lock and did not give up at once.
    EXPECT_GE(waited.elapsed(), Database::kBusyTimeout_ms - 100);
    ASSERT_TRUE(database.lastError().has_value());
    EXPECT_EQ(database.lastError()->detail(),
              QStringLiteral("cannot begin a transaction: database is locked"));
    other.exec(QStringLiteral("ROLLBACK;"));
    // The failure came before the first change, so the file is still a complete version 2 file and
    // not something in between.
    EXPECT_EQ(userVersion(), QStringLiteral("2"));
    // The next launch goes on from where this one stopped.
    Database next(path());
    EXPECT_FALSE(next.lastError().has_value());
    EXPECT_EQ(next.sessionRowCount(), 3);
}

TEST_F(DatabaseSchemaTest, TheUsersHistoryIsReadableByTheUserAlone) {
    // Neither share nor the folder in it exists yet, so the opening has to create both before it
    // can create the file.
    const QString dataDirectory = dir_.filePath(QStringLiteral("share/Pemroy"));
    const QString file = Database::filePathIn(dataDirectory);
    {
        Database database(file, Database::Location::privateDataDirectory);
        EXPECT_FALSE(database.lastError().has_value());
    }
    // A folder needs the execute right to be entered, hence 0700, while the file gets 0600. The u
    // makes the literals unsigned like mode_t.
    EXPECT_EQ(modeOf(dataDirectory), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // A file left readable by others, by an earlier build or by hand, is made private.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    {
        Database database(file, Database::Location::privateDataDirectory);
        EXPECT_FALSE(database.lastError().has_value());
    }
    EXPECT_EQ(modeOf(file), 0600u);

    // So is a data folder left open to others; the history file inside it was never enough.
    ASSERT_EQ(::chmod(QFile::encodeName(dataDirectory).constData(), 0755), 0);
    { Database database(file, Database::Location::privateDataDirectory); }
    EXPECT_EQ(modeOf(dataDirectory), 0700u);

    // A path given as it stands still gets a private file when it is new.
    { Database database(path(QStringLiteral("given.sqlite"))); }
    EXPECT_EQ(modeOf(path(QStringLiteral("given.sqlite"))), 0600u);
}

// What stands where the history file should be and is not a file of the program's own keeps its
// rights: a folder made 0600 could no longer be read, and a link leads to another file.
TEST_F(DatabaseSchemaTest, WhatIsNotTheProgramsOwnFileKeepsItsRights) {
    const QString dataDirectory = dir_.filePath(QStringLiteral("share/Pemroy"));
    const QString file = Database::filePathIn(dataDirectory);
    ASSERT_TRUE(QDir().mkpath(dataDirectory));
    // A real history file outside the data folder, closed again at once. It is new and so has mode
    // 0600, which is why the link case widens it first: otherwise a wrongly tightened target would
    // look unchanged.
    const QString elsewhere = path(QStringLiteral("elsewhere.sqlite"));
    { Database other(elsewhere); }
    // The mode is both what make sets on the checked path and what must still be there after
    // Database has opened the file path. For the link the checked path is its target.
    struct Case {
        const char* name;
        std::function<void()> make;
        QString checked;
        mode_t mode;
    };
    const std::vector<Case> cases = {
        {"a folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(file));
             ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0755), 0);
         },
         file, 0755},
        {"a link to another file",
         [&] {
             ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
             ASSERT_TRUE(QFile::link(elsewhere, file));
         },
         elsewhere, 0644},
    };
    for (const Case& c : cases) {
        c.make();
        {
            Database database(file, Database::Location::privateDataDirectory);
            // A folder cannot be opened as a database, so that case must end in an error with a
            // reason of its own. The link leads to a usable file, and no error is expected of it
            // here.
            if (QFileInfo(file).isDir()) {
                ASSERT_TRUE(database.lastError().has_value()) << c.name;
                EXPECT_EQ(database.lastErrorReason(), DatabaseFailureReason::pathIsNoFile)
                    << c.name;
            }
        }
        EXPECT_EQ(modeOf(c.checked), c.mode) << c.name;
        // Clears the place for the next case, as the link could not be created where the folder
        // still stands. For a link only the link itself is removed and its target stays. This has
        // to come after the mode check, which needs the object in place.
        QFileInfo(file).isSymLink() ? QFile::remove(file) : QDir(file).removeRecursively();
    }
}

} // namespace
} // namespace pemroy
