#pragma once

#include <QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace pemroy {

// One prepared SQLite statement, finalized when it goes out of scope, so that no way out of an
// operation leaves a statement open. Values are only ever bound, never spliced into the text.
class SqliteStatement {
public:
    // Prepares `sql` on the connection; isPrepared() tells whether that worked.
    SqliteStatement(sqlite3* connection, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool isPrepared() const { return statement_ != nullptr; }

    // Parameters count from 1. Text goes in as UTF-8 (copied), with its NULs; an unpaired
    // surrogate, which UTF-8 cannot hold, as U+FFFD. A failed bind is
    // kept and reported by the next step(), so a statement never runs with a value missing.
    void bindText(int index, const QString& text);
    // None binds SQL NULL.
    void bindText(int index, const std::optional<QString>& text);
    void bindInt64(int index, qint64 value);
    void bindInt32(int index, int value);

    // The SQLite result of one step (SQLITE_ROW, SQLITE_DONE or an error code).
    int step();

    // Columns of the current row, counted from 0.
    bool isNull(int column) const;
    // The text of the column (empty for NULL).
    QString text(int column) const;
    // None for NULL.
    std::optional<QString> optionalText(int column) const;
    qint64 int64(int column) const;

private:
    void keepBindResult(int result);

    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };

    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
    int bindResult_ = 0;
};

} // namespace pemroy
