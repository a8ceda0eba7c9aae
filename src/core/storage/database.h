#pragma once

#include "core/errors/voice_input_error.h"
#include "core/storage/database_failure_reason.h"
#include "core/storage/labeled_transcription_example.h"
#include "core/storage/session_record.h"
#include "platform/support/logger.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace pemroy {

class SqliteStatement;

// The outcome columns whose values diagnostics count.
enum class OutcomeColumn {
    guardOutcome,
    guardReason,
    formattingSkipReason,
};

// Which labelled dictations Database::fetchLabeledExamples returns.
struct LabeledExampleQuery {
    QString profileKey{};
    // None matches the dictations that had no target application.
    std::optional<QString> targetAppBundleId{};
    QString sttLocale{};
    int limit = 0;
    // No context filter at all.
    bool matchAnyScope = false;
    // Newest first; otherwise the shortest pairs first, the newest first among equal lengths.
    bool recentFirst = false;
    bool matchAnyProfile = false;
    bool matchAnyApp = false;
};

// The history of dictations: one SQLite file with one table, "sessions", migrated to the
// current schema when opened. A failure to open or migrate does not stop the program: it is
// kept in lastError() and logged, and without a connection every later operation throws.
// A file that SQLite finds damaged is moved aside (never deleted) and a fresh one is started,
// so that one bad file does not end the history for good. A file that can be read but not
// written is a failure from the start. A file of a newer schema is left
// exactly as it is: the connection is closed, so the history is off for the run.
//
// Every failure is VoiceInputError::databaseFailed with a technical text. Main thread only;
// every statement is prepared, run and finalized within one call.
class Database {
public:
    // The file in the program's data directory.
    static inline const QString kFileName = QStringLiteral("database.sqlite");
    static constexpr int kSchemaVersion = 3;
    // How long an operation waits for another process's lock before it fails.
    static constexpr int kBusyTimeout_ms = 2000;

    enum class Location {
        // The path is used as it stands; its folder must exist.
        givenPath,
        // The user's own history in the program's data directory: the folder is created
        // readable by the user alone, and a file that others can read is made private.
        privateDataDirectory,
    };

    // Opens the file (creating it, readable by its owner alone, when missing) and migrates it.
    explicit Database(QString filePath, Location location = Location::givenPath);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // "database.sqlite" in the data directory.
    static QString filePathIn(const QString& dataDirectory);

    void saveSession(const SessionRecord& record);
    // A page of rows, newest first.
    QList<SessionRecord> fetchSessions(int limit, int offset);
    std::optional<SessionRecord> fetchSession(const QString& id);
    qint64 sessionRowCount();

    // Stores the corrected text exactly as given as the label; a text that is empty after
    // trimming is refused.
    void updateCorrection(const QString& sessionId, const QString& correctedText,
                          const QDateTime& labeledAt);
    // Makes the processed text the label; refused for a row without processed text.
    void approveProcessedText(const QString& sessionId, const QDateTime& labeledAt);
    void clearCorrection(const QString& sessionId);

    QList<LabeledTranscriptionExample> fetchLabeledExamples(const LabeledExampleQuery& query);
    // Labelled dictations of every context, the shortest pairs first.
    QList<LabeledTranscriptionExample> fetchAllLabeledExamples(int limit);
    // How often each non-blank value occurs in the column.
    QHash<QString, qint64> groupedCounts(OutcomeColumn column);

    // Deletes the rows saved before `cutoff` and returns how many went.
    qint64 deleteSessions(const QDateTime& cutoff);
    void deleteAllSessions();

    void close();

    // The last recorded failure; a successful save, label update, pruning or deletion of
    // everything clears it.
    const std::optional<VoiceInputError>& lastError() const { return lastError_; }
    // Why the last recorded failure happened, as the user can act on it.
    DatabaseFailureReason lastErrorReason() const;
    bool isOpen() const { return db_ != nullptr; }
    const QString& filePath() const { return filePath_; }
    // The schema version of a file written by a newer build, which this run leaves alone.
    const std::optional<int>& newerSchemaVersion() const { return newerSchemaVersion_; }
    // Where the damaged file found at opening was moved in this run.
    const std::optional<QString>& setAsidePath() const { return setAsidePath_; }
    // Whether the last recorded failure is the damage that had the file set aside: the fresh
    // file took its place, so the history works although the failure is kept.
    bool lastErrorIsSetAsideDamage() const { return lastError_ && lastErrorIsSetAsideDamage_; }

private:
    void openAndMigrate();
    void noteReadOnlyFile();
    void openDatabase();
    void prepareDataDirectory() const;
    void createFileIfMissing() const;
    void tightenFilePermissions() const;
    void migrateSchemaIfNeeded();
    void runMigrationStep(int targetVersion, const std::function<void()>& body);
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString& table);
    bool columnExists(const QString& table, const QString& column);
    void createSessionsTableVersion1();
    void migrateLegacyDatabase();
    void createCreatedAtIndex();
    void updateLabel(const QString& sessionId, const QString& correctedText,
                     SessionLabelSource source, const QDateTime& labeledAt);
    void stepUpdate(SqliteStatement& statement, const QString& operation, const QString& sessionId);

    void requireConnection() const;
    int execute(const char* sql);
    // The message, ": " and SQLite's current message; remembers SQLite's result code.
    VoiceInputError sqliteError(const QString& message);
    void recordFailure(const std::exception& error, const QString& context);
    [[noreturn]] void recordAndThrow(const VoiceInputError& error, const QString& context);

    bool lastFailureDamagedFile() const;
    void setAsideDamagedFile(const std::exception& failure);
    void leaveNewerFileAlone();
    QString unusedAsidePath() const;
    void closeConnection();

    struct ConnectionCloser {
        void operator()(sqlite3* connection) const;
    };

    Logger logger_;
    QString filePath_;
    Location location_;
    std::unique_ptr<sqlite3, ConnectionCloser> db_;
    std::optional<VoiceInputError> lastError_;
    bool lastErrorIsSetAsideDamage_ = false;
    int lastSqliteResult_ = 0;
    std::optional<int> newerSchemaVersion_;
    std::optional<QString> setAsidePath_;
};

} // namespace pemroy
