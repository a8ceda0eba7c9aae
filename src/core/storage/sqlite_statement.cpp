/*
 * Carries one SQLite statement from preparation through binding and stepping to reading its
 * columns. The constructor hands the compiled statement to a unique_ptr, and the binds, steps and
 * column reads work on that pointer. Each bind passes its result through keepBindResult(), and
 * step() looks at what was kept before it calls SQLite. Column values are meaningful only after a
 * step() that returned SQLITE_ROW.
 */
#include "core/storage/sqlite_statement.h"

#include <sqlite3.h>

#include <algorithm>

namespace pemroy {
namespace {

// UTF-8 of the text with every unpaired surrogate as U+FFFD, the replacement character, so
// that what cannot be stored shows where it was instead of passing for a real "?".
QByteArray utf8(const QString& text) {
    const bool hasSurrogate =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    if (!hasSurrogate) {
        return text.toUtf8();
    }
    QString repaired = text;
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        if (repaired[i].isHighSurrogate() && i + 1 < repaired.size() &&
            repaired[i + 1].isLowSurrogate()) {
            // Steps over the low half of a valid pair so that it is not taken for a stray one: in
            // D83D DE00 D83D the pair stays and only the last unit, with nothing after it, becomes
            // U+FFFD.
            ++i;
        } else if (repaired[i].isSurrogate()) {
            repaired[i] = QChar::ReplacementCharacter;
        }
    }
    return repaired.toUtf8();
}

} // namespace

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

SqliteStatement::SqliteStatement(sqlite3* connection, const QString& sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const int result = sqlite3_prepare_v2(connection, utf8.constData(),
                                          static_cast<int>(utf8.size()), &prepared, nullptr);
    statement_.reset(prepared);
    // SQL that is empty or only a comment gives SQLITE_OK but no statement, so isPrepared() is
    // false then too.
    if (result != SQLITE_OK) {
        statement_.reset();
    }
}

SqliteStatement::~SqliteStatement() = default;

void SqliteStatement::keepBindResult(int result) {
    // The first failure wins: SQLITE_OK, SQLITE_RANGE, SQLITE_OK leaves SQLITE_RANGE, and nothing
    // clears it later.
    if (bindResult_ == SQLITE_OK) {
        bindResult_ = result;
    }
}

void SqliteStatement::bindText(int index, const QString& text) {
    const QByteArray bytes = utf8(text);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, as the array dies with this
    // function. An empty or null QString binds as empty text, not NULL, since constData() is never
    // null.
    keepBindResult(sqlite3_bind_text64(statement_.get(), index, bytes.constData(),
                                       static_cast<sqlite3_uint64>(bytes.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8));
}

void SqliteStatement::bindText(int index, const std::optional<QString>& text) {
    if (text) {
        bindText(index, *text);
    } else {
        keepBindResult(sqlite3_bind_null(statement_.get(), index));
    }
}

void SqliteStatement::bindInt64(int index, qint64 value) {
    keepBindResult(sqlite3_bind_int64(statement_.get(), index, value));
}

void SqliteStatement::bindInt32(int index, int value) {
    keepBindResult(sqlite3_bind_int(statement_.get(), index, value));
}

int SqliteStatement::step() {
    if (bindResult_ != SQLITE_OK) {
        return bindResult_;
    }
    return sqlite3_step(statement_.get());
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

QString SqliteStatement::text(int column) const {
    const auto* bytes =
        reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
    // Read after sqlite3_column_text(), which may convert the value to UTF-8 and so change its
    // byte count.
    const int size = sqlite3_column_bytes(statement_.get(), column);
    return bytes == nullptr ? QString() : QString::fromUtf8(bytes, size);
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    // Asked before text(), because the type SQLite reports is undefined once the value has been
    // converted.
    if (isNull(column)) {
        return std::nullopt;
    }
    return text(column);
}

qint64 SqliteStatement::int64(int column) const {
    return sqlite3_column_int64(statement_.get(), column);
}

} // namespace pemroy
