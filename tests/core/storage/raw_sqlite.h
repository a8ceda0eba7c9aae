#pragma once

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace pemroy::test {

// A connection of its own to an SQLite file, beside the program's: tests make files in older
// formats with it, hold locks, and look at what the program left in a file.
class RawSqlite {
public:
    explicit RawSqlite(const QString& path) {
        sqlite3* opened = nullptr;
        const int result = sqlite3_open(path.toUtf8().constData(), &opened);
        db_.reset(opened);
        if (result != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path.toStdString());
        }
    }

    // Makes a statement wait that long for a lock another connection holds (a running
    // program writing) instead of failing at once.
    RawSqlite& waitingForLocks(int milliseconds) {
        sqlite3_busy_timeout(db_.get(), milliseconds);
        return *this;
    }

    // Runs statements; throws with SQLite's message when one fails.
    void exec(const QString& sql) {
        if (tryExec(sql) != SQLITE_OK) {
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_.get()));
        }
    }
    int tryExec(const QString& sql) {
        return sqlite3_exec(db_.get(), sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }

    // The first column of every row, as text ("NULL" for NULL).
    QStringList column(const QString& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql.toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK) {
            throw std::runtime_error(std::string("SQL failed: ") + sqlite3_errmsg(db_.get()));
        }
        QStringList values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            values.append(text == nullptr
                              ? QStringLiteral("NULL")
                              : QString::fromUtf8(text, sqlite3_column_bytes(statement, 0)));
        }
        sqlite3_finalize(statement);
        return values;
    }
    QString value(const QString& sql) {
        const QStringList values = column(sql);
        return values.isEmpty() ? QString() : values.first();
    }

private:
    struct Closer {
        void operator()(sqlite3* db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Closer> db_;
};

} // namespace pemroy::test
