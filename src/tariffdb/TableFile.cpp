// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/TableFile.h"

#include "core/Helpers.h"
#include "tariffdb/PageSalvage.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>

#include <filesystem>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void removeSidecars(const QString& path)
{
    // SQLite's journal files belong to the file they sit beside; a stale one must not be
    // replayed into a freshly swapped-in file.
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

void createInto(SqliteDb& db, const TableDef& def)
{
    db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // One transaction: one sync for the whole schema instead of one per statement.
    db.exec(QStringLiteral("BEGIN"));
    db.exec(def.createTableSql());
    for (const QString& sql : def.createIndexSql())
        db.exec(sql);
    db.exec(QStringLiteral("PRAGMA user_version=%1").arg(kTableFormatVersion));
    db.exec(QStringLiteral("COMMIT"));
}

} // namespace

void CreateTableFile(const QString& path, const TableDef& def)
{
    QFile::remove(path);
    removeSidecars(path);
    SqliteDb db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    createInto(db, def);
}

QString ReadTableVersion(const QString& path)
{
    if (!QFileInfo::exists(path))
        throw SqliteError(QStringLiteral("Tabelle %1 nicht gefunden").arg(QDir::toNativeSeparators(path)),
                          SQLITE_CANTOPEN);
    SqliteDb db(path, SQLITE_OPEN_READONLY);
    return FormatVersionText(db.userVersion());
}

void CheckAttachedTable(SqliteDb& db, const QString& schema, const TableDef& def)
{
    const QString table = QLatin1String(def.name);
    auto check = db.prepare(QStringLiteral("PRAGMA \"%1\".quick_check").arg(schema));
    if (!check.step() || check.text(0) != QStringLiteral("ok"))
        throw SqliteError(QStringLiteral("Prüfung fehlgeschlagen: %1").arg(check.text(0)));
    QStringList cols;
    auto info = db.prepare(QStringLiteral("PRAGMA \"%1\".table_info(\"%2\")").arg(schema, table));
    while (info.step())
        cols << info.text(1);
    for (const auto& f : def.fields) {
        if (!cols.contains(QLatin1String(f.name), Qt::CaseInsensitive))
            throw SqliteError(QStringLiteral("Feld %1 fehlt").arg(QLatin1String(f.name)));
    }
    // Reading every field of every row once finds damaged records, which the page check alone
    // does not: a table that opens must not fail at its first listing.
    auto all = db.prepare(QStringLiteral("SELECT * FROM \"%1\".\"%2\"").arg(schema, table));
    while (all.step()) {
    }
}

bool CheckTableFile(const QString& path, const TableDef& def, QString* why)
{
    try {
        if (!QFileInfo(path).isFile())
            throw SqliteError(QStringLiteral("Datei fehlt"));
        SqliteDb db(path, SQLITE_OPEN_READWRITE);
        CheckAttachedTable(db, QStringLiteral("main"), def);
        return true;
    } catch (const SqliteError& e) {
        if (why)
            *why = e.message();
        return false;
    }
}

namespace {

// One row read from the old file, its values in the order of the current schema's fields.
struct CopiedRow
{
    qint64 rowid = 0;
    std::vector<SalvagedValue> values;
};

SalvagedValue valueOf(sqlite3_stmt* st, int col)
{
    SalvagedValue v;
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        v.kind = SalvagedValue::Integer;
        v.integer = sqlite3_column_int64(st, col);
        break;
    case SQLITE_FLOAT:
        v.kind = SalvagedValue::Real;
        v.real = sqlite3_column_double(st, col);
        break;
    case SQLITE_TEXT:
        v.kind = SalvagedValue::Text;
        // The connection hands out UTF-8 whatever encoding the file keeps its texts in.
        v.bytes = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                             sqlite3_column_bytes(st, col));
        break;
    case SQLITE_BLOB:
        v.kind = SalvagedValue::Blob;
        v.bytes =
            QByteArray(static_cast<const char*>(sqlite3_column_blob(st, col)), sqlite3_column_bytes(st, col));
        break;
    default:
        break;
    }
    return v;
}

struct OldFile
{
    bool schemaRead = false; // the file's schema could be read
    QStringList columns;     // the table's stored columns; empty when the table is not there
    bool wholeRead = false;  // every row was read through SQLite without an error
    std::vector<CopiedRow> rows;
};

// For each field of def: the index of the old column of that name, or -1.
std::vector<int> fieldColumns(const TableDef& def, const QStringList& columns)
{
    std::vector<int> out;
    for (const auto& f : def.fields) {
        int at = -1;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                at = i;
        }
        out.push_back(at);
    }
    return out;
}

// Reads the old file through its own connection (attaching it to another would demand the
// same text encoding).
OldFile readThroughSqlite(const QString& path, const TableDef& def)
{
    OldFile old;
    try {
        SqliteDb in(path, SQLITE_OPEN_READONLY);
        auto info = in.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(QLatin1String(def.name)));
        while (info.step())
            old.columns << info.text(1);
        old.schemaRead = true;
        if (old.columns.isEmpty())
            return old;
        auto check = in.prepare(QStringLiteral("PRAGMA quick_check"));
        if (!check.step() || check.text(0) != QStringLiteral("ok"))
            return old;
        const std::vector<int> map = fieldColumns(def, old.columns);
        QStringList select{QStringLiteral("rowid")};
        for (const QString& c : old.columns)
            select << QStringLiteral("\"%1\"").arg(c);
        auto rows = in.prepare(QStringLiteral("SELECT %1 FROM \"%2\"")
                                   .arg(select.join(QStringLiteral(", ")), QLatin1String(def.name)));
        while (rows.step()) {
            CopiedRow r;
            r.rowid = rows.int64(0);
            for (const int col : map)
                r.values.push_back(col < 0 ? SalvagedValue() : valueOf(rows.handle(), col + 1));
            old.rows.push_back(std::move(r));
        }
        old.wholeRead = true;
    } catch (const SqliteError&) {
        old.wholeRead = false;
    }
    return old;
}

std::vector<CopiedRow> readFromPages(const QString& path, const TableDef& def, const OldFile& old)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList columns = old.columns;
    if (columns.isEmpty()) {
        for (const auto& field : def.fields)
            columns << QLatin1String(field.name);
    }
    const std::vector<int> map = fieldColumns(def, columns);
    std::vector<CopiedRow> out;
    for (auto& salvaged : SalvageRowsFromPages(f.readAll(), int(columns.size()))) {
        CopiedRow r;
        r.rowid = salvaged.rowid;
        for (const int col : map) {
            // A record shorter than the table ends in columns added after it was written.
            r.values.push_back(col < 0 || col >= int(salvaged.values.size())
                                   ? SalvagedValue()
                                   : std::move(salvaged.values[col]));
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Binds one value as the current schema stores it: texts cut to their field's size, Booleans as
// 0/1, a required field never NULL, the key from the row's rowid when the value does not give one.
void bindField(SqliteStmt& st, int index, const FieldDef& f, const SalvagedValue& v, qint64 rowid)
{
    sqlite3_stmt* h = st.handle();
    const auto asText = [&] {
        switch (v.kind) {
        case SalvagedValue::Integer:
            return QString::number(v.integer);
        case SalvagedValue::Real:
            return QString::number(v.real, 'g', 15);
        default:
            return QString::fromUtf8(v.bytes);
        }
    };
    if (f.type == FieldType::AutoInc) {
        st.bind(index, v.kind == SalvagedValue::Integer ? v.integer : rowid);
        return;
    }
    if (v.kind == SalvagedValue::Null) {
        if (f.required)
            st.bind(index, QString());
        else
            st.bindNull(index);
        return;
    }
    switch (f.type) {
    case FieldType::Text: {
        QString text = asText();
        if (f.size > 0 && text.size() > f.size)
            text.truncate(f.size);
        st.bind(index, text);
        return;
    }
    case FieldType::Memo:
    case FieldType::Date:
        st.bind(index, asText());
        return;
    case FieldType::Boolean:
        if (v.kind == SalvagedValue::Integer)
            st.bind(index, qint64(v.integer != 0));
        else if (v.kind == SalvagedValue::Real)
            st.bind(index, qint64(v.real != 0.0));
        else
            st.bind(index, qint64(asText().toLongLong() != 0));
        return;
    default:
        break;
    }
    if (v.kind == SalvagedValue::Integer)
        st.bind(index, v.integer);
    else if (v.kind == SalvagedValue::Real)
        st.bind(index, v.real);
    else if (v.kind == SalvagedValue::Text)
        sqlite3_bind_text(h, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_blob(h, index, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
}

std::function<void(const char*)>& replaceHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

void step(const char* name)
{
    if (replaceHook())
        replaceHook()(name);
}

void syncDirectoryOf(const QString& path)
{
#ifdef Q_OS_UNIX
    // The rename itself must reach the disk before the old content is considered gone.
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

RebuildResult RebuildTableFile(const QString& path, const TableDef& def, RebuildMode mode)
{
    const OldFile old = readThroughSqlite(path, def);
    RebuildResult result;
    if (mode == RebuildMode::Convert && !old.wholeRead)
        return result;
    std::vector<CopiedRow> rows;
    if (old.wholeRead)
        rows = old.rows;
    else if (!old.schemaRead || !old.columns.isEmpty())
        rows = readFromPages(path, def, old); // a readable schema without the table: nothing is ours

    // A unique name: a second rebuild (or a leftover of a killed one) never meets this file.
    QTemporaryFile tempFile(path + QStringLiteral(".XXXXXX.rebuild"));
    tempFile.setAutoRemove(false);
    if (!tempFile.open())
        throw SqliteError(QStringLiteral("%1 kann nicht ersetzt werden").arg(QDir::toNativeSeparators(path)));
    const QString temp = tempFile.fileName();
    tempFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
    tempFile.close();
    try {
        SqliteDb out(temp, SQLITE_OPEN_READWRITE);
        createInto(out, def);
        QStringList cols, marks;
        for (const auto& f : def.fields) {
            cols << QStringLiteral("\"%1\"").arg(QLatin1String(f.name));
            marks << QStringLiteral("?");
        }
        auto insert = out.prepare(QStringLiteral("INSERT OR IGNORE INTO \"%1\" (%2) VALUES (%3)")
                                      .arg(QLatin1String(def.name), cols.join(QStringLiteral(", ")),
                                           marks.join(QStringLiteral(", "))));
        out.exec(QStringLiteral("BEGIN"));
        for (const CopiedRow& r : rows) {
            insert.reset();
            for (int i = 0; i < int(def.fields.size()); ++i)
                bindField(insert, i + 1, def.fields[i], r.values[i], r.rowid);
            try {
                insert.step();
                result.rowsKept += sqlite3_changes(out.handle());
            } catch (const SqliteError&) {
                // A row the current schema refuses: only this row is lost.
            }
        }
        out.exec(QStringLiteral("COMMIT"));
    } catch (const SqliteError&) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        throw;
    }
    result.complete = old.wholeRead && result.rowsKept == int(rows.size());
    if (mode == RebuildMode::Convert && !result.complete) {
        QFile::remove(temp);
        return result;
    }
    step("written");
    // A journal beside the old file must not be replayed into the new one.
    removeSidecars(path);
    std::error_code ec;
    std::filesystem::rename(FsPath(temp), FsPath(path), ec); // atomic: the old file or the new, never none
    if (ec) {
        QFile::remove(temp);
        throw SqliteError(QStringLiteral("%1 kann nicht ersetzt werden").arg(QDir::toNativeSeparators(path)));
    }
    syncDirectoryOf(path);
    step("replaced");
    return result;
}

void RemoveTableLeftovers(const QString& dataDir)
{
    // Names are compared by hand: name filters would build regular expressions, and this runs at
    // every start, where nothing else needs them.
    QDir dir(dataDir);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.endsWith(QLatin1String(".rebuild"), Qt::CaseInsensitive) ||
            name.endsWith(QLatin1String(".rebuild-journal"), Qt::CaseInsensitive))
            dir.remove(name);
    }
    const QFileInfo data(dataDir);
    QDir parent = data.absoluteDir();
    const QString importPrefix = QStringLiteral(".") + data.fileName() + QStringLiteral("-import-");
    for (const QString& name : parent.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (name.startsWith(importPrefix, Qt::CaseInsensitive))
            QDir(parent.filePath(name)).removeRecursively();
    }
}

void SetTableReplaceHook(std::function<void(const char* step)> hook)
{
    replaceHook() = std::move(hook);
}
