/*
 * Keeps the dictation history in the SQLite table sessions and remembers the latest failure for
 * whoever has to explain it. Construction opens the file, raises its schema one version at a time,
 * and either sets a damaged file aside and starts a fresh one or leaves a newer one closed. The
 * session methods then check the connection, prepare a statement, bind by position and step it,
 * and throw on any result they did not expect. lastSqliteResult_ and lastError_ link these parts:
 * sqliteError() fills the first, recordFailure() derives the reason from it and fills the second.
 */
#include "core/storage/database.h"

#include "core/storage/internet_date_time.h"
#include "core/storage/sqlite_statement.h"
#include "core/text/text_measure.h"
#include "platform/support/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace pemroy {
namespace {

const QString kInitialization = QStringLiteral("initialization");
const QString kNoConnection = QStringLiteral("no database connection (opening the history failed)");

constexpr QFile::Permissions kOwnerOnlyFile = PrivateFiles::kFilePermissions;
// The write bits count as well: a file with mode 0620 is unreadable to others but still matches
// this mask through its group write bit.
constexpr QFile::Permissions kReadableByOthers =
    QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;

// Files SQLite keeps beside the database while it works on it.
const QStringList kCompanionSuffixes = {QStringLiteral("-journal"), QStringLiteral("-wal"),
                                        QStringLiteral("-shm")};

// sessionRecord() reads these columns by number, from id at 0 to formatting_skip_reason at 17, so
// a new column belongs at the end of the list. The text stops after the table name and a line
// break, which lets the statements below append their own WHERE or ORDER BY.
const QString kSessionColumns =
    QStringLiteral("SELECT id, created_at, duration_ms, raw_text, processed_text,\n"
                   "       target_app_bundle_id, stt_provider, llm_provider, status, "
                   "error_message,\n"
                   "       corrected_text, profile_key, stt_locale, label_source, labeled_at,\n"
                   "       guard_outcome, guard_reason, formatting_skip_reason\n"
                   "FROM sessions\n");

// saveSession() binds its 18 values in exactly this order. It is a plain INSERT, so a second
// record with an id already stored fails on the primary key instead of replacing the first.
const QString kInsertSession =
    QStringLiteral("INSERT INTO sessions (\n"
                   "    id, created_at, duration_ms, raw_text, processed_text,\n"
                   "    target_app_bundle_id, stt_provider, llm_provider, status, error_message,\n"
                   "    corrected_text, profile_key, stt_locale, label_source, labeled_at,\n"
                   "    guard_outcome, guard_reason, formatting_skip_reason\n"
                   ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");

// Built from kSessionColumns while the program initializes its globals, which happens from top to
// bottom within one source file. That constant therefore has to stay above this one.
const QString kSessionPage = kSessionColumns + QStringLiteral("ORDER BY created_at DESC\n"
                                                              "LIMIT ? OFFSET ?;");

const QString kSessionById = kSessionColumns + QStringLiteral("WHERE id = ?\n"
                                                              "LIMIT 1;");

const QString kUpdateLabel = QStringLiteral("UPDATE sessions\n"
                                            "SET corrected_text = ?, label_source = ?, "
                                            "labeled_at = ?\n"
                                            "WHERE id = ?;");

// The formatted text is copied inside the database, so the label equals what is stored. A row
// without such text fails the conditions and stays unchanged; stepUpdate() notices this by the
// change count of 0.
const QString kApproveProcessedText =
    QStringLiteral("UPDATE sessions\n"
                   "SET corrected_text = processed_text, label_source = ?, labeled_at = ?\n"
                   "WHERE id = ?\n"
                   "  AND processed_text IS NOT NULL\n"
                   "  AND TRIM(processed_text) <> '';");

// SQLite counts the rows an UPDATE matches, not the values that differ. Clearing a row that has no
// label therefore still counts as one change and passes stepUpdate(); only an unknown id gives 0.
const QString kClearLabel = QStringLiteral("UPDATE sessions\n"
                                           "SET corrected_text = NULL, label_source = NULL, "
                                           "labeled_at = NULL\n"
                                           "WHERE id = ?;");

// labeledExample() reads these seven columns by number. The text ends inside the WHERE clause, so
// labeledExamplesSql() can go on with further AND conditions.
const QString kLabeledExamplesBase = QStringLiteral("SELECT id, raw_text, corrected_text, "
                                                    "profile_key,\n"
                                                    "       target_app_bundle_id, stt_locale, "
                                                    "label_source\n"
                                                    "FROM sessions\n"
                                                    "WHERE corrected_text IS NOT NULL\n"
                                                    "  AND TRIM(corrected_text) <> ''\n"
                                                    "  AND raw_text IS NOT NULL\n"
                                                    "  AND TRIM(raw_text) <> ''\n");

// Stays at the shape of version 1, because a new file runs through the same later steps as an old
// one. With corrected_text already listed here, the ALTER TABLE of step 2 would fail on a
// duplicate column.
constexpr const char* kCreateVersion1Table = "CREATE TABLE IF NOT EXISTS sessions (\n"
                                             "    id TEXT PRIMARY KEY,\n"
                                             "    created_at TEXT NOT NULL,\n"
                                             "    duration_ms INTEGER NOT NULL,\n"
                                             "    raw_text TEXT,\n"
                                             "    processed_text TEXT,\n"
                                             "    target_app_bundle_id TEXT,\n"
                                             "    stt_provider TEXT,\n"
                                             "    llm_provider TEXT,\n"
                                             "    status TEXT NOT NULL,\n"
                                             "    error_message TEXT\n"
                                             ");";

// Rebuilds the table without its mode column: copy the ten kept columns by name, drop the old
// table, rename the new one. The four statements are only sound together, so they have to run
// inside the transaction of runMigrationStep().
constexpr const char* kDropLegacyModeColumn =
    "CREATE TABLE sessions_new (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    created_at TEXT NOT NULL,\n"
    "    duration_ms INTEGER NOT NULL,\n"
    "    raw_text TEXT,\n"
    "    processed_text TEXT,\n"
    "    target_app_bundle_id TEXT,\n"
    "    stt_provider TEXT,\n"
    "    llm_provider TEXT,\n"
    "    status TEXT NOT NULL,\n"
    "    error_message TEXT\n"
    ");\n"
    "INSERT INTO sessions_new (\n"
    "    id, created_at, duration_ms, raw_text, processed_text,\n"
    "    target_app_bundle_id, stt_provider, llm_provider, status, error_message\n"
    ")\n"
    "SELECT\n"
    "    id, created_at, duration_ms, raw_text, processed_text,\n"
    "    target_app_bundle_id, stt_provider, llm_provider, status, error_message\n"
    "FROM sessions;\n"
    "DROP TABLE sessions;\n"
    "ALTER TABLE sessions_new RENAME TO sessions;";

// The index holds labelled rows only, and SQLite can use it because the query for examples repeats
// the condition corrected_text IS NOT NULL. With profile, app and locale fixed, its entries are
// already in newest-first order. None of these statements can be repeated on the same table, so
// the version number has to guard them.
constexpr const char* kMigrateVersion1To2 =
    "ALTER TABLE sessions ADD COLUMN corrected_text TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN profile_key TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN stt_locale TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN label_source TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN labeled_at TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN guard_outcome TEXT;\n"
    "ALTER TABLE sessions ADD COLUMN guard_reason TEXT;\n"
    "CREATE INDEX sessions_labeled_context_created_idx\n"
    "ON sessions (profile_key, target_app_bundle_id, stt_locale, created_at DESC)\n"
    "WHERE corrected_text IS NOT NULL;";

constexpr const char* kMigrateVersion2To3 =
    "ALTER TABLE sessions ADD COLUMN formatting_skip_reason TEXT;";

// Serves the newest-first pages and the pruning by date. Not part of the schema version:
// other builds of the same schema simply ignore it.
constexpr const char* kCreateCreatedAtIndex =
    "CREATE INDEX IF NOT EXISTS sessions_created_at_idx ON sessions (created_at);";

QString columnName(OutcomeColumn column) {
    switch (column) {
    case OutcomeColumn::guardOutcome:
        return QStringLiteral("guard_outcome");
    case OutcomeColumn::guardReason:
        return QStringLiteral("guard_reason");
    case OutcomeColumn::formattingSkipReason:
        return QStringLiteral("formatting_skip_reason");
    }
    // Reached only by a value for which the switch has no case.
    return QStringLiteral("guard_outcome");
}

// Every question mark placed here is filled by position in fetchLabeledExamples(), which tests the
// same flags in the same order; a change to one needs the same change in the other. Matching any
// app but not any profile gives profile, locale, two label sources and the limit: five values. The
// locale filter falls away only with matchAnyScope.
QString labeledExamplesSql(const LabeledExampleQuery& query) {
    QStringList filters;
    if (!query.matchAnyScope) {
        if (!query.matchAnyProfile) {
            filters.append(QStringLiteral("AND profile_key = ?"));
        }
        if (!query.matchAnyApp) {
            // IS instead of = because the column may be NULL: a bound NULL then finds the rows
            // without an app, whereas = would match no row at all.
            filters.append(QStringLiteral("AND target_app_bundle_id IS ?"));
        }
        filters.append(QStringLiteral("AND stt_locale = ?"));
    }
    // The default order puts the shortest pairs first: 10 characters of raw text with 12 of
    // corrected text (22) come before 30 with 5 (35). Pairs of equal length are ordered newest
    // first.
    const QString order = query.recentFirst
                              ? QStringLiteral("created_at DESC")
                              : QStringLiteral("LENGTH(raw_text) + LENGTH(corrected_text) ASC, "
                                               "created_at DESC");
    return kLabeledExamplesBase + filters.join(QStringLiteral("\n          ")) +
           QStringLiteral("\n  AND label_source IN (?, ?)\nORDER BY ") + order +
           QStringLiteral("\nLIMIT ?;");
}

// The start of 1970 stands in for a creation time that cannot be parsed. The row is then still
// shown, with a date that is plainly out of place, instead of making the whole page fail.
QDateTime referenceDate() {
    return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
}

SessionRecord sessionRecord(const SqliteStatement& row) {
    SessionRecord record;
    record.id = row.text(0);
    record.createdAt = internetDateTimeFromText(row.text(1)).value_or(referenceDate());
    record.durationMs = row.int64(2);
    record.rawText = row.optionalText(3);
    record.processedText = row.optionalText(4);
    record.targetAppBundleId = row.optionalText(5);
    record.sttProvider = row.optionalText(6);
    record.llmProvider = row.optionalText(7);
    record.status = row.text(8);
    record.errorMessage = row.optionalText(9);
    record.correctedText = row.optionalText(10);
    record.profileKey = row.optionalText(11);
    record.sttLocale = row.optionalText(12);
    record.labelSource = row.optionalText(13);
    // Unlike the creation time, a label time that is NULL or cannot be parsed gets no substitute
    // date; the record simply has none.
    if (!row.isNull(14)) {
        record.labeledAt = internetDateTimeFromText(row.text(14));
    }
    record.guardOutcome = row.optionalText(15);
    record.guardReason = row.optionalText(16);
    record.formattingSkipReason = row.optionalText(17);
    return record;
}

// A labelled row, or none when one of its required columns is NULL or its label source is
// unknown.
std::optional<LabeledTranscriptionExample> labeledExample(const SqliteStatement& row) {
    // Column 4, the app, is not in this list because it may be NULL and is read as optional below.
    // The profile key and the locale do need the check: with matchAnyScope the SQL does not filter
    // on them, so NULLs can arrive here.
    for (const int required : {0, 1, 2, 3, 5, 6}) {
        if (row.isNull(required)) {
            return std::nullopt;
        }
    }
    const std::optional<SessionLabelSource> source = sessionLabelSourceFromRaw(row.text(6));
    if (!source) {
        return std::nullopt;
    }
    return LabeledTranscriptionExample{row.text(0),         row.text(1), row.text(2), row.text(3),
                                       row.optionalText(4), row.text(5), *source};
}

} // namespace

// sqlite3_close() refuses with SQLITE_BUSY and leaves the connection open while a prepared
// statement still exists. Every statement has to be finalized before db_ is reset.
void Database::ConnectionCloser::operator()(sqlite3* connection) const {
    sqlite3_close(connection);
}

// A failure derived from std::exception does not leave the constructor: the object exists either
// way, and lastError_ tells what happened. The damage test comes first and rests on
// lastSqliteResult_. A newer schema is refused without any SQLite call failing, so that code is
// still SQLITE_OK and the file is not mistaken for a damaged one.
Database::Database(QString filePath, Location location)
    : logger_(QStringLiteral("Database")), filePath_(std::move(filePath)), location_(location) {
    try {
        openAndMigrate();
        noteReadOnlyFile();
    } catch (const std::exception& failure) {
        if (lastFailureDamagedFile()) {
            setAsideDamagedFile(failure);
        } else {
            recordFailure(failure, kInitialization);
            leaveNewerFileAlone();
        }
    }
}

// SQLite opens a file it may not write read-only, without a word: every dictation would then
// fail to be saved. Said at once, so that the user learns it before dictating.
void Database::noteReadOnlyFile() {
    // A read-only file gets here only when its schema and index were already complete, since
    // creating either would have failed. The connection stays open, so the stored history can
    // still be read.
    if (db_ && sqlite3_db_readonly(db_.get(), "main") == 1) {
        // Set by hand because no SQLite call has failed at this point, and recordFailure() takes
        // the reason it logs from this code.
        lastSqliteResult_ = SQLITE_READONLY;
        recordFailure(VoiceInputError::databaseFailed(
                          QStringLiteral("the history file can be read but not written")),
                      kInitialization);
    }
}

// Belongs together with lastError_: a later successful write clears that error but leaves
// lastSqliteResult_, on which this answer rests, as it was.
DatabaseFailureReason Database::lastErrorReason() const {
    return databaseFailureReason(lastSqliteResult_, filePath_);
}

Database::~Database() = default;

QString Database::filePathIn(const QString& dataDirectory) {
    return QDir(dataDirectory).filePath(kFileName);
}

// ---- Opening and migrating ----

void Database::openAndMigrate() {
    // This runs a second time after a damaged file was set aside. Without the reset, the code of
    // the old damage would still be there and give a failure of the fresh file the wrong reason.
    lastSqliteResult_ = SQLITE_OK;
    openDatabase();
    // The index needs the sessions table, so it comes after the migration. It is also attempted
    // for a file whose schema is already current, which is how such a file gets it.
    migrateSchemaIfNeeded();
    createCreatedAtIndex();
}

void Database::openDatabase() {
    // Folder and permissions are changed only for the program's own data directory. With any other
    // location, the folder and an existing file keep the permissions they have.
    if (location_ == Location::privateDataDirectory) {
        prepareDataDirectory();
    }
    createFileIfMissing();
    if (location_ == Location::privateDataDirectory) {
        tightenFilePermissions();
    }
    sqlite3* connection = nullptr;
    const int result = sqlite3_open(QFile::encodeName(filePath_).constData(), &connection);
    // SQLite usually hands out a connection even when opening fails, and it must be closed all the
    // same. Taking ownership before looking at the result covers both cases.
    db_.reset(connection);
    if (result != SQLITE_OK) {
        // The code and the message belong to the connection, so both are fetched, and the message
        // copied into a QString, before db_.reset() below frees them. A null connection, as after
        // running out of memory, leaves only the plain result.
        lastSqliteResult_ = db_ ? sqlite3_extended_errcode(db_.get()) : result;
        const char* message = db_ ? sqlite3_errmsg(db_.get()) : nullptr;
        const QString text = message ? QString::fromUtf8(message) : QStringLiteral("unknown");
        db_.reset();
        throw VoiceInputError::databaseFailed(QStringLiteral("cannot open the database: ") + text);
    }
    // Comes before the first statement: when another process holds a lock, the calls from here on
    // wait up to kBusyTimeout_ms before they give up with SQLITE_BUSY.
    sqlite3_busy_timeout(db_.get(), kBusyTimeout_ms);
    // With this setting SQLite overwrites deleted content with zeros, so removed dictations do not
    // linger in the file's free pages. It is requested on every opening, and the history is not
    // opened without it.
    if (execute("PRAGMA secure_delete = ON;") != SQLITE_OK) {
        throw VoiceInputError::databaseFailed(
            QStringLiteral("cannot turn on SQLite's secure delete"));
    }
    // Sorting the labelled history would otherwise spill dictated text into a temporary file
    // (and cost a third of the read); in memory it leaves no copy on disk. A connection
    // setting only: the file is the same either way, so a failure here changes nothing.
    execute("PRAGMA temp_store = MEMORY;");
}

// The folder holds the recordings and the log besides the history: one left open to others
// by an earlier build is closed too, not only the file.
void Database::prepareDataDirectory() const {
    const QString folder = QFileInfo(filePath_).absolutePath();
    if (PrivateFiles::ensurePrivateFolder(folder)) {
        return;
    }
    // Two failures are told apart here. Without a folder there is nowhere to put the file, so
    // opening stops; a folder that exists but cannot be made private is only logged, and the
    // history still works.
    if (!QFileInfo(folder).isDir()) {
        throw VoiceInputError::databaseFailed(QStringLiteral("cannot create the data folder: ") +
                                              folder);
    }
    logger_.error(QStringLiteral("Data folder is readable by others and could not be made "
                                 "private"));
}

// SQLite would create the file readable by everyone the umask allows; an empty file made
// here first is a valid empty database, and the journal SQLite writes beside it takes its
// permissions.
void Database::createFileIfMissing() const {
    QFile file(filePath_);
    // NewOnly makes the open fail if the file has appeared since the check, so an existing history
    // is never truncated. A failure is not reported here, because sqlite3_open() tries the same
    // path next and its error is the one recorded.
    if (!file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnlyFile)) {
        file.close();
    }
}

void Database::tightenFilePermissions() const {
    // Only the program's own file: a folder, a link or a device found where the file should be
    // is not the program's to change (a folder made 0600 could no longer be read).
    const QFileInfo file(filePath_);
    if (!file.isFile() || file.isSymLink()) {
        return;
    }
    const QFile::Permissions permissions = file.permissions();
    // Mode 0644 shares the group and other read bits with the mask and is tightened. Mode 0600
    // shares none, so the usual start changes nothing and logs nothing.
    if ((permissions & kReadableByOthers) == 0) {
        return;
    }
    if (QFile::setPermissions(filePath_, kOwnerOnlyFile)) {
        logger_.notice(QStringLiteral("History file was readable by others; made private"));
    } else {
        logger_.error(QStringLiteral("History file is readable by others and could not be "
                                     "made private"));
    }
}

void Database::migrateSchemaIfNeeded() {
    // SQLite keeps user_version in the file's header, and it is 0 until someone sets it. The
    // number is read once and each test below stands on its own, so a file at 0 runs steps 1, 2
    // and 3 in turn, while a file at 2 runs only step 3.
    const int version = userVersion();
    if (version > kSchemaVersion) {
        // Remembered for leaveNewerFileAlone(), which the constructor calls after recording the
        // exception. This field is how it tells this refusal from other failures.
        newerSchemaVersion_ = version;
        throw VoiceInputError::databaseFailed(
            QStringLiteral("unsupported newer database schema: version=") +
            QString::number(version));
    }
    // The steps below only ever write 1, 2 or 3. Without this test a negative number would count
    // as less than 1 and run every step on a file in an unknown condition.
    if (version < 0) {
        throw VoiceInputError::databaseFailed(
            QStringLiteral("the database schema migration did not finish: version=") +
            QString::number(version));
    }
    if (version < 1) {
        runMigrationStep(1, [this] {
            // Version 0 can mean two things. A file that already has a sessions table dates from
            // before version numbers were written and may need its mode column removed; a file
            // without one is new.
            if (tableExists(QStringLiteral("sessions"))) {
                migrateLegacyDatabase();
            } else {
                createSessionsTableVersion1();
            }
        });
    }
    if (version < 2) {
        runMigrationStep(2, [this] {
            if (execute(kMigrateVersion1To2) != SQLITE_OK) {
                throw sqliteError(QStringLiteral("migration to version 2 failed"));
            }
        });
    }
    if (version < 3) {
        runMigrationStep(3, [this] {
            if (execute(kMigrateVersion2To3) != SQLITE_OK) {
                throw sqliteError(QStringLiteral("migration to version 3 failed"));
            }
        });
    }
}

// Each step is its own transaction, so a failure leaves the file at the last version that
// committed, and the next launch goes on from there.
void Database::runMigrationStep(int targetVersion, const std::function<void()>& body) {
    // IMMEDIATE takes the write lock at the start, so another writer holds the step up here,
    // before anything has changed, and not halfway through.
    if (execute("BEGIN IMMEDIATE TRANSACTION;") != SQLITE_OK) {
        throw sqliteError(QStringLiteral("cannot begin a transaction"));
    }
    try {
        body();
        // Inside the transaction, so the new number and the new schema are committed or rolled
        // back together. Written after the commit, a crash in between would make the next launch
        // repeat ALTER TABLE statements that were already applied.
        setUserVersion(targetVersion);
        if (execute("COMMIT;") != SQLITE_OK) {
            throw sqliteError(QStringLiteral("cannot commit the migration"));
        }
    } catch (...) {
        // The exception already holds its message and lastSqliteResult_ its code, so the rollback
        // cannot hide the cause. Its own result is ignored for the same reason: the first failure
        // is the one to pass on.
        execute("ROLLBACK;");
        throw;
    }
}

int Database::userVersion() {
    SqliteStatement statement(db_.get(), QStringLiteral("PRAGMA user_version;"));
    if (!statement.isPrepared()) {
        throw sqliteError(QStringLiteral("cannot query PRAGMA user_version"));
    }
    if (statement.step() != SQLITE_ROW) {
        throw sqliteError(QStringLiteral("cannot read PRAGMA user_version"));
    }
    return static_cast<int>(statement.int64(0));
}

void Database::setUserVersion(int version) {
    const QByteArray sql = "PRAGMA user_version = " + QByteArray::number(version) + ';';
    if (execute(sql.constData()) != SQLITE_OK) {
        throw sqliteError(QStringLiteral("cannot set PRAGMA user_version"));
    }
}

bool Database::tableExists(const QString& table) {
    SqliteStatement statement(
        db_.get(),
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?;"));
    if (!statement.isPrepared()) {
        throw sqliteError(QStringLiteral("cannot prepare the table lookup"));
    }
    statement.bindText(1, table);
    const int result = statement.step();
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // An error must not pass for a missing table: with false, a legacy file would take the path
    // for new files and keep its mode column.
    throw sqliteError(QStringLiteral("table lookup failed"));
}

bool Database::columnExists(const QString& table, const QString& column) {
    // Pragma arguments cannot be bound; the table name is one of this class's own constants.
    SqliteStatement statement(db_.get(),
                              QStringLiteral("PRAGMA table_info(") + table + QStringLiteral(");"));
    if (!statement.isPrepared()) {
        throw sqliteError(QStringLiteral("cannot query the table's columns"));
    }
    bool found = false;
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        // Column 1 of table_info is the column's name. The loop runs on after a match so that the
        // final result tells whether the listing was read to its end.
        found = found || statement.text(1) == column;
    }
    if (result != SQLITE_DONE) {
        throw sqliteError(QStringLiteral("cannot read the table's columns"));
    }
    return found;
}

void Database::createSessionsTableVersion1() {
    if (execute(kCreateVersion1Table) != SQLITE_OK) {
        throw sqliteError(QStringLiteral("CREATE TABLE failed"));
    }
}

void Database::migrateLegacyDatabase() {
    // Returning without a change is enough, because runMigrationStep() then sets version 1 on the
    // table as it stands.
    if (!columnExists(QStringLiteral("sessions"), QStringLiteral("mode"))) {
        logger_.info(
            QStringLiteral("Legacy DB already matches current schema; skipping column migration"));
        return;
    }
    // Both counts are taken inside the write transaction of the step, so no other process can add
    // or delete rows between them. A difference can only come from the copying itself.
    const qint64 before = sessionRowCount();
    logger_.info(
        QStringLiteral(
            "Legacy DB migration starting: dropping unused mode column (rows=%{public}ld)"),
        before);
    if (execute(kDropLegacyModeColumn) != SQLITE_OK) {
        throw sqliteError(QStringLiteral("migration removing the mode column failed"));
    }
    const qint64 after = sessionRowCount();
    logger_.info(QStringLiteral("Legacy DB migration completed (rows=%{public}ld)"), after);
    if (before != after) {
        logger_.error(QStringLiteral("Legacy DB migration row count mismatch: before=%{public}ld "
                                     "after=%{public}ld"),
                      before, after);
        // Committing would lose dictations for good; rolled back, the file keeps every row at
        // its old version.
        throw VoiceInputError::databaseFailed(
            QStringLiteral(
                "migration removing the mode column changed the row count: before=%1 after=%2")
                .arg(before)
                .arg(after));
    }
}

void Database::createCreatedAtIndex() {
    if (execute(kCreateCreatedAtIndex) != SQLITE_OK) {
        throw sqliteError(QStringLiteral("cannot create the created_at index"));
    }
}

// ---- Damaged files ----

bool Database::lastFailureDamagedFile() const {
    // Extended result codes carry the primary code in their low eight bits. SQLITE_CORRUPT_VTAB,
    // for example, is 267, and 267 & 0xff is 11, which is SQLITE_CORRUPT.
    const int primary = lastSqliteResult_ & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void Database::setAsideDamagedFile(const std::exception& failure) {
    // Closed before the rename, since an open connection would keep working on the file under its
    // new name.
    closeConnection();
    const QString aside = unusedAsidePath();
    // If the file cannot be moved, there is no second attempt: opening the same path would meet
    // the same damage. The connection stays closed and the history is off for this run.
    if (!QFile::rename(filePath_, aside)) {
        recordFailure(failure, kInitialization);
        logger_.error(QStringLiteral("Damaged history file could not be set aside"));
        return;
    }
    // The journal goes with the file it belongs to: opening the set-aside copy later rolls it
    // back as SQLite would have, and the fresh file never sees it.
    for (const QString& suffix : kCompanionSuffixes) {
        if (QFile::exists(filePath_ + suffix)) {
            QFile::rename(filePath_ + suffix, aside + suffix);
        }
    }
    logger_.error(QStringLiteral("Damaged history file set aside as %{public}s"),
                  QFileInfo(aside).fileName());
    // Set before the fresh file is tried, so the location of the old history is known even when
    // the second opening fails too.
    setAsidePath_ = aside;
    recordFailure(failure, kInitialization);
    const std::optional<VoiceInputError> damage = lastError_;
    try {
        openAndMigrate();
    } catch (const std::exception& freshFailure) {
        // Here the failure of the fresh file replaces the damage as the last error, because it is
        // now the reason the history does not work.
        recordFailure(freshFailure, kInitialization);
        return;
    }
    // The failure that found the damage stays on record (diagnostics count it); the user is
    // told where the file went through setAsidePath().
    lastError_ = damage;
    // Has to follow the last recordFailure(), which clears this flag. It therefore stays false
    // when the fresh file failed as well.
    lastErrorIsSetAsideDamage_ = true;
}

// A newer build may keep rows this one cannot read or would prune by a column whose meaning
// changed; migrating down is not possible. Without a connection nothing reaches the file, and
// the history is off until a build that knows the file runs again.
void Database::leaveNewerFileAlone() {
    if (!newerSchemaVersion_) {
        return;
    }
    closeConnection();
    logger_.notice(QStringLiteral("History file is of a newer schema (version=%{public}d); the "
                                  "history is off for this run and the file is left unchanged"),
                   *newerSchemaVersion_);
}

QString Database::unusedAsidePath() const {
    const QString base =
        filePath_ + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    // Two files set aside within the same second would get the same name. The second one gets "-2"
    // at the end, the next "-3", and so on, so no earlier copy is in the way of the rename.
    for (int n = 2; QFile::exists(candidate); ++n) {
        candidate = base + QLatin1Char('-') + QString::number(n);
    }
    return candidate;
}

void Database::closeConnection() {
    db_.reset();
}

// ---- Sessions ----

void Database::saveSession(const SessionRecord& record) {
    requireConnection();
    SqliteStatement statement(db_.get(), kInsertSession);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare INSERT")),
                       QStringLiteral("saveSession prepare"));
    }
    statement.bindText(1, record.id);
    statement.bindText(2, internetDateTimeText(record.createdAt));
    statement.bindInt64(3, record.durationMs);
    statement.bindText(4, record.rawText);
    statement.bindText(5, record.processedText);
    statement.bindText(6, record.targetAppBundleId);
    statement.bindText(7, record.sttProvider);
    statement.bindText(8, record.llmProvider);
    statement.bindText(9, record.status);
    statement.bindText(10, record.errorMessage);
    statement.bindText(11, record.correctedText);
    statement.bindText(12, record.profileKey);
    statement.bindText(13, record.sttLocale);
    statement.bindText(14, record.labelSource);
    // The label time is optional, so it is turned into text only when present; otherwise an empty
    // optional is bound in its place.
    statement.bindText(15, record.labeledAt
                               ? std::optional<QString>(internetDateTimeText(*record.labeledAt))
                               : std::nullopt);
    statement.bindText(16, record.guardOutcome);
    statement.bindText(17, record.guardReason);
    statement.bindText(18, record.formattingSkipReason);
    if (statement.step() != SQLITE_DONE) {
        recordAndThrow(sqliteError(QStringLiteral("INSERT failed")),
                       QStringLiteral("saveSession id=") + record.id);
    }
    // A successful write drops the remembered failure. The methods that only read leave lastError_
    // alone when they succeed.
    lastError_.reset();
}

QList<SessionRecord> Database::fetchSessions(int limit, int offset) {
    requireConnection();
    SqliteStatement statement(db_.get(), kSessionPage);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare SELECT")),
                       QStringLiteral("fetchSessions prepare"));
    }
    // A limit of 20 with an offset of 40 returns the 41st to the 60th newest session. An offset
    // beyond the last row is no error and gives an empty list.
    statement.bindInt32(1, limit);
    statement.bindInt32(2, offset);
    QList<SessionRecord> records;
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        records.append(sessionRecord(statement));
    }
    // Anything but the end of the rows (a lock, a damaged page) must not pass a part of the
    // history off as all of it.
    if (result != SQLITE_DONE) {
        throw sqliteError(QStringLiteral("SELECT failed"));
    }
    return records;
}

std::optional<SessionRecord> Database::fetchSession(const QString& id) {
    requireConnection();
    SqliteStatement statement(db_.get(), kSessionById);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare the session lookup")),
                       QStringLiteral("fetchSession prepare"));
    }
    statement.bindText(1, id);
    const int result = statement.step();
    // The id is the primary key, so one step settles it: a row is the session, and SQLITE_DONE
    // means that no session has this id. The latter is an ordinary answer and not a failure.
    if (result == SQLITE_DONE) {
        return std::nullopt;
    }
    if (result != SQLITE_ROW) {
        recordAndThrow(sqliteError(QStringLiteral("session lookup failed")),
                       QStringLiteral("fetchSession id=") + id);
    }
    return sessionRecord(statement);
}

// The migration uses this too, while the database is still being opened. It throws without
// recording; during opening, the constructor's handler does the recording.
qint64 Database::sessionRowCount() {
    requireConnection();
    SqliteStatement statement(db_.get(), QStringLiteral("SELECT COUNT(*) FROM sessions;"));
    if (!statement.isPrepared()) {
        throw sqliteError(QStringLiteral("cannot count the rows"));
    }
    // COUNT(*) returns exactly one row, with 0 for an empty table, so anything other than a row is
    // an error.
    if (statement.step() != SQLITE_ROW) {
        throw sqliteError(QStringLiteral("cannot read the row count"));
    }
    return statement.int64(0);
}

// ---- Labels ----

void Database::updateCorrection(const QString& sessionId, const QString& correctedText,
                                const QDateTime& labeledAt) {
    // Checked before the database is touched. Trimming serves only this test: a text of spaces and
    // line breaks is refused, while an accepted one is stored exactly as given, including spaces
    // at its ends.
    if (text::trimmedWhitespaceAndNewlines(correctedText).isEmpty()) {
        throw VoiceInputError::databaseFailed(
            QStringLiteral("an empty correction cannot be saved"));
    }
    updateLabel(sessionId, correctedText, SessionLabelSource::userCorrection, labeledAt);
}

// Replaces whatever label the row had, its source and time included. The text is not checked for
// being empty here; updateCorrection() does that before it calls.
void Database::updateLabel(const QString& sessionId, const QString& correctedText,
                           SessionLabelSource source, const QDateTime& labeledAt) {
    requireConnection();
    SqliteStatement statement(db_.get(), kUpdateLabel);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare the correction UPDATE")),
                       QStringLiteral("updateLabel prepare"));
    }
    statement.bindText(1, correctedText);
    statement.bindText(2, toRaw(source));
    statement.bindText(3, internetDateTimeText(labeledAt));
    statement.bindText(4, sessionId);
    stepUpdate(statement, QStringLiteral("saving the correction"), sessionId);
}

void Database::approveProcessedText(const QString& sessionId, const QDateTime& labeledAt) {
    requireConnection();
    SqliteStatement statement(db_.get(), kApproveProcessedText);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare the approval UPDATE")),
                       QStringLiteral("approveProcessedText prepare"));
    }
    statement.bindText(1, toRaw(SessionLabelSource::explicitApproval));
    statement.bindText(2, internetDateTimeText(labeledAt));
    statement.bindText(3, sessionId);
    stepUpdate(statement, QStringLiteral("approving the formatted result"), sessionId);
}

void Database::clearCorrection(const QString& sessionId) {
    requireConnection();
    SqliteStatement statement(db_.get(), kClearLabel);
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare the label removal UPDATE")),
                       QStringLiteral("clearCorrection prepare"));
    }
    statement.bindText(1, sessionId);
    stepUpdate(statement, QStringLiteral("removing the label"), sessionId);
}

// Shared end of the three label updates. An UPDATE that matches no row also finishes with
// SQLITE_DONE, so success is judged by the change count. An unknown id, for example, steps to
// SQLITE_DONE with 0 changes and ends in the exception at the bottom.
void Database::stepUpdate(SqliteStatement& statement, const QString& operation,
                          const QString& sessionId) {
    if (statement.step() != SQLITE_DONE) {
        recordAndThrow(sqliteError(operation + QStringLiteral(" failed")),
                       operation + QStringLiteral(" id=") + sessionId);
    }
    // The count belongs to the connection's most recent INSERT, UPDATE or DELETE, so it has to be
    // read before another write runs.
    if (sqlite3_changes(db_.get()) > 0) {
        lastError_.reset();
        return;
    }
    recordAndThrow(VoiceInputError::databaseFailed(
                       QStringLiteral("no such history row, or no formatted result to approve")),
                   operation + QStringLiteral(" no matching row id=") + sessionId);
}

// ---- Learning and diagnostics ----

QList<LabeledTranscriptionExample>
Database::fetchLabeledExamples(const LabeledExampleQuery& query) {
    // SQLite takes a negative LIMIT as no limit at all, so it must not reach the statement. The
    // early return also means that such a query gives an empty list even without a connection.
    if (query.limit < 1) {
        return {};
    }
    requireConnection();
    SqliteStatement statement(db_.get(), labeledExamplesSql(query));
    if (!statement.isPrepared()) {
        recordAndThrow(
            sqliteError(QStringLiteral("cannot prepare the SELECT of corrected history")),
            QStringLiteral("fetchLabeledExamples prepare"));
    }
    // The positions depend on which filters labeledExamplesSql() wrote. With all of them, profile,
    // app and locale take 1 to 3, the label sources 4 and 5, and the limit 6; with matchAnyScope
    // the sources start at 1 and the limit is 3.
    int index = 1;
    if (!query.matchAnyScope) {
        if (!query.matchAnyProfile) {
            statement.bindText(index++, query.profileKey);
        }
        if (!query.matchAnyApp) {
            statement.bindText(index++, query.targetAppBundleId);
        }
        statement.bindText(index++, query.sttLocale);
    }
    statement.bindText(index++, toRaw(SessionLabelSource::userCorrection));
    statement.bindText(index++, toRaw(SessionLabelSource::explicitApproval));
    statement.bindInt64(index, query.limit);
    QList<LabeledTranscriptionExample> examples;
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        // Rows that labeledExample() rejects have already counted towards the LIMIT. With a limit
        // of 10 and two unusable rows among the ten, the caller gets eight examples.
        if (std::optional<LabeledTranscriptionExample> example = labeledExample(statement)) {
            examples.append(std::move(*example));
        }
    }
    if (result != SQLITE_DONE) {
        throw sqliteError(QStringLiteral("SELECT of corrected history failed"));
    }
    return examples;
}

// matchAnyScope removes the profile, app and locale filters together, so their fields in the query
// can stay unset. Both kinds of label are still the only ones accepted.
QList<LabeledTranscriptionExample> Database::fetchAllLabeledExamples(int limit) {
    LabeledExampleQuery query;
    query.limit = limit;
    query.matchAnyScope = true;
    return fetchLabeledExamples(query);
}

QHash<QString, qint64> Database::groupedCounts(OutcomeColumn column) {
    requireConnection();
    // The name comes from the enumeration, never from outside, so it may stand in the text.
    const QString name = columnName(column);
    SqliteStatement statement(db_.get(), QStringLiteral("SELECT ") + name +
                                             QStringLiteral(", COUNT(*)\nFROM sessions\nWHERE ") +
                                             name + QStringLiteral(" IS NOT NULL AND TRIM(") +
                                             name + QStringLiteral(") <> ''\nGROUP BY ") + name +
                                             QStringLiteral(";"));
    if (!statement.isPrepared()) {
        throw sqliteError(QStringLiteral("cannot prepare the outcome counts"));
    }
    // Holds only values that occur. Two rows with one value and a third with NULL give a single
    // entry with the count 2; a value no row has is missing from the result and not listed with 0.
    QHash<QString, qint64> counts;
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        if (!statement.isNull(0)) {
            counts.insert(statement.text(0), statement.int64(1));
        }
    }
    if (result != SQLITE_DONE) {
        throw sqliteError(QStringLiteral("outcome counts failed"));
    }
    return counts;
}

// ---- Deleting ----

qint64 Database::deleteSessions(const QDateTime& cutoff) {
    requireConnection();
    SqliteStatement statement(db_.get(),
                              QStringLiteral("DELETE FROM sessions WHERE created_at < ?;"));
    if (!statement.isPrepared()) {
        recordAndThrow(sqliteError(QStringLiteral("cannot prepare DELETE")),
                       QStringLiteral("deleteSessions(olderThan:) prepare"));
    }
    // The comparison is between texts, so the cutoff must be written by the same function that
    // saveSession() uses for created_at. A session exactly at the cutoff is kept.
    statement.bindText(1, internetDateTimeText(cutoff));
    if (statement.step() != SQLITE_DONE) {
        recordAndThrow(sqliteError(QStringLiteral("deleting expired sessions failed")),
                       QStringLiteral("deleteSessions(olderThan:)"));
    }
    lastError_.reset();
    // Zero is a normal result here, meaning that nothing had expired; only the label updates treat
    // it as a failure.
    return sqlite3_changes(db_.get());
}

// Removes the rows but keeps the table, its indexes and the schema version, so the next session
// can be saved at once. An already empty table counts as success.
void Database::deleteAllSessions() {
    requireConnection();
    if (execute("DELETE FROM sessions;") != SQLITE_OK) {
        recordAndThrow(sqliteError(QStringLiteral("deleting all sessions failed")),
                       QStringLiteral("deleteAllSessions"));
    }
    lastError_.reset();
}

// Afterwards requireConnection() throws for whatever still needs the database. Closing a second
// time does nothing.
void Database::close() {
    closeConnection();
}

// ---- Failures ----

void Database::requireConnection() const {
    // Thrown without being recorded, so lastError_ keeps the original failure that left the
    // history without a connection.
    if (!db_) {
        throw VoiceInputError::databaseFailed(kNoConnection);
    }
}

// sqlite3_exec() runs several statements separated by semicolons and stops at the first that
// fails, which the migration scripts rely on. It undoes nothing by itself; that takes the caller's
// transaction.
int Database::execute(const char* sql) {
    return sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr);
}

// Call this directly after the failing call, because the next SQLite call on the connection may
// overwrite the message and the code read here. It only builds the exception and stores the code;
// throwing or recording is up to the caller.
VoiceInputError Database::sqliteError(const QString& message) {
    const char* detail = db_ ? sqlite3_errmsg(db_.get()) : nullptr;
    lastSqliteResult_ = db_ ? sqlite3_extended_errcode(db_.get()) : SQLITE_OK;
    return VoiceInputError::databaseFailed(
        message + QStringLiteral(": ") +
        (detail != nullptr ? QString::fromUtf8(detail) : QStringLiteral("unknown")));
}

void Database::recordFailure(const std::exception& error, const QString& context) {
    lastErrorIsSetAsideDamage_ = false;
    // Failures of other types, such as one from the standard library, are wrapped as
    // databaseFailed, so lastError_ holds one type whatever was thrown.
    const auto* voiceInputError = dynamic_cast<const VoiceInputError*>(&error);
    lastError_ = voiceInputError != nullptr
                     ? *voiceInputError
                     : VoiceInputError::databaseFailed(QString::fromUtf8(error.what()));
    // For a database failure the log gets the detail text; for other cases it gets what(). The
    // reason logged beside it comes from lastSqliteResult_, which has to be up to date before this
    // method is called.
    const QString text = lastError_->errorCase() == VoiceInputError::Case::databaseFailed
                             ? lastError_->detail()
                             : QString::fromUtf8(lastError_->what());
    logger_.error(QStringLiteral("Database error [%{public}s]: %{public}s (reason=%{public}s)"),
                  context, text.isEmpty() ? QStringLiteral("unknown") : text,
                  toRaw(lastErrorReason()));
}

// For failures that should stay visible in lastError_ after the caller has handled the exception.
// Does not return, so the code after a call can rely on the checked condition.
void Database::recordAndThrow(const VoiceInputError& error, const QString& context) {
    recordFailure(error, context);
    throw error;
}

} // namespace pemroy
