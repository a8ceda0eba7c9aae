#pragma once

#include "core/storage/database.h"

#include <QString>

#include <sqlite3.h>

namespace pemroy::bench {

// Fills a history file with the program's own schema in one transaction: the benchmarks' large
// histories are made at run time this way, far faster than row by row through Database. Bind
// the values of a row to statement(), then insertRow(); the rows are committed when the writer
// goes.
class HistoryFileWriter {
public:
    HistoryFileWriter(const QString& path, const char* insertStatement) {
        { Database schema(path); }
        sqlite3_open(path.toUtf8().constData(), &database_);
        sqlite3_exec(database_, "BEGIN;", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(database_, insertStatement, -1, &statement_, nullptr);
    }
    ~HistoryFileWriter() {
        sqlite3_finalize(statement_);
        sqlite3_exec(database_, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(database_);
    }
    HistoryFileWriter(const HistoryFileWriter&) = delete;
    HistoryFileWriter& operator=(const HistoryFileWriter&) = delete;

    sqlite3_stmt* statement() const { return statement_; }
    void insertRow() {
        sqlite3_step(statement_);
        sqlite3_reset(statement_);
    }

private:
    sqlite3* database_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace pemroy::bench
