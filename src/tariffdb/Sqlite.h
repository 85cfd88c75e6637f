// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/Errors.h"

#include <QString>
#include <sqlite3.h>
#include <utility>

// Thin owning wrappers over the SQLite C API. Failures throw SqliteError carrying SQLite's
// own message, which is what the user sees as the database's error text.
class SqliteError : public KalventoError
{
public:
    explicit SqliteError(const QString& message, int code = SQLITE_ERROR)
        : KalventoError(message), m_code(code)
    {
    }
    int code() const { return m_code; }

private:
    int m_code;
};

class SqliteStmt;

// Settings of the SQLite library itself, which take effect only before its first use: call
// before any other SQLite function. Opening a SqliteDb calls it.
void ConfigureSqliteOnce();

class SqliteDb
{
public:
    SqliteDb() = default;
    // Opens a file; flags as for sqlite3_open_v2 (without create, a missing file fails).
    SqliteDb(const QString& path, int flags);
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    void open(const QString& path, int flags);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    sqlite3* handle() const { return m_db; }

    void exec(const QString& sql);
    SqliteStmt prepare(const QString& sql);
    int userVersion(const QString& schema = QString());
    [[noreturn]] void fail(int rc) const;

private:
    sqlite3* m_db = nullptr;
};

class SqliteStmt
{
public:
    SqliteStmt() = default;
    SqliteStmt(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    ~SqliteStmt() { sqlite3_finalize(m_stmt); }
    SqliteStmt(SqliteStmt&& o) noexcept : m_db(o.m_db), m_stmt(std::exchange(o.m_stmt, nullptr)) {}
    SqliteStmt& operator=(SqliteStmt&& o) noexcept;
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;

    sqlite3_stmt* handle() const { return m_stmt; }
    bool valid() const { return m_stmt != nullptr; }
    // Steps once: true while a row is available, false when done; throws on error.
    bool step();
    void reset();
    void bind(int index, const QString& text);
    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, double value);

    bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    double real(int col) const { return sqlite3_column_double(m_stmt, col); }
    QString text(int col) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
