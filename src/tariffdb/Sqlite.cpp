// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/Sqlite.h"

SqliteDb::SqliteDb(const QString& path, int flags)
{
    open(path, flags);
}

SqliteDb::~SqliteDb()
{
    close();
}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

void ConfigureSqliteOnce()
{
    // No up-front block of cache pages for each opened file. The tables are opened several
    // times while the program starts and most are small, so these blocks (20 pages for each
    // file and each attached table) would be most of the memory the database holds then;
    // pages are taken one at a time as they are read instead.
    static const bool done = [] {
        sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        return true;
    }();
    (void)done;
}

void SqliteDb::open(const QString& path, int flags)
{
    ConfigureSqliteOnce();
    close();
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        close();
        throw SqliteError(QStringLiteral("%1: %2").arg(path, msg), rc);
    }
    sqlite3_extended_result_codes(m_db, 1);
    // Another process (an update installer, a second tool) may hold a lock for a moment.
    sqlite3_busy_timeout(m_db, 1500);
}

void SqliteDb::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SqliteDb::fail(int rc) const
{
    throw SqliteError(m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc)),
                      rc);
}

void SqliteDb::exec(const QString& sql)
{
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw SqliteError(msg, rc);
    }
}

SqliteStmt SqliteDb::prepare(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    return SqliteStmt(m_db, stmt);
}

int SqliteDb::userVersion(const QString& schema)
{
    auto st = prepare(schema.isEmpty() ? QStringLiteral("PRAGMA user_version")
                                       : QStringLiteral("PRAGMA \"%1\".user_version").arg(schema));
    return st.step() ? static_cast<int>(st.int64(0)) : 0;
}

SqliteStmt& SqliteStmt::operator=(SqliteStmt&& o) noexcept
{
    if (this != &o) {
        sqlite3_finalize(m_stmt);
        m_db = o.m_db;
        m_stmt = std::exchange(o.m_stmt, nullptr);
    }
    return *this;
}

bool SqliteStmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SqliteError(QString::fromUtf8(sqlite3_errmsg(m_db)), rc);
}

void SqliteStmt::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqliteStmt::bind(int index, const QString& text)
{
    const QByteArray u = text.toUtf8();
    sqlite3_bind_text(m_stmt, index, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
}

void SqliteStmt::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

void SqliteStmt::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStmt::bind(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
}

QString SqliteStmt::text(int col) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, col)) : QString();
}
