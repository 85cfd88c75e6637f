#include "tariffdb/TableFile.h"

#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <limits>

namespace {

QString tempPathFor(const QString& path)
{
    return path + QStringLiteral(".rebuild");
}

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
    // Reading every row once finds damage that the page check alone does not.
    db.exec(QStringLiteral("SELECT count(*) FROM \"%1\".\"%2\"").arg(schema, table));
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

void RebuildTableFile(const QString& path, const TableDef& def)
{
    const QString temp = tempPathFor(path);
    QFile::remove(temp);
    {
        SqliteDb out(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        createInto(out, def);
        bool attached = false;
        try {
            auto attach = out.prepare(QStringLiteral("ATTACH DATABASE ? AS old"));
            attach.bind(1, path);
            attach.step();
            attached = true;
        } catch (const SqliteError&) {
            // Not even attachable: the rebuilt table stays empty.
        }
        QStringList shared;
        try {
            if (!attached)
                throw SqliteError(QString());
            QStringList cols;
            auto st = out.prepare(QStringLiteral("PRAGMA old.table_info(\"%1\")").arg(QLatin1String(def.name)));
            while (st.step())
                cols << st.text(1);
            for (const auto& f : def.fields) {
                if (cols.contains(QLatin1String(f.name), Qt::CaseInsensitive))
                    shared << QStringLiteral("\"%1\"").arg(QLatin1String(f.name));
            }
        } catch (const SqliteError&) {
            shared.clear(); // not a database at all: the rebuilt table stays empty
        }
        if (!shared.isEmpty()) {
            const QString colList = shared.join(QStringLiteral(", "));
            auto insert = out.prepare(QStringLiteral("INSERT OR IGNORE INTO main.\"%1\" (%2) SELECT %2 FROM old.\"%1\" "
                                                     "WHERE rowid = ?")
                                          .arg(QLatin1String(def.name), colList));
            // Row by row, so that a damaged page costs only the rows on it; a row that breaks a
            // constraint of the current schema is dropped.
            out.exec(QStringLiteral("BEGIN"));
            qint64 next = std::numeric_limits<qint64>::min();
            int failures = 0;
            while (failures < 1000) {
                qint64 rowid = 0;
                try {
                    auto ids = out.prepare(QStringLiteral("SELECT rowid FROM old.\"%1\" WHERE rowid >= ? ORDER BY rowid LIMIT 1")
                                               .arg(QLatin1String(def.name)));
                    ids.bind(1, next);
                    if (!ids.step())
                        break;
                    rowid = ids.int64(0);
                } catch (const SqliteError&) {
                    ++failures;
                    if (next == std::numeric_limits<qint64>::max())
                        break;
                    ++next;
                    continue;
                }
                try {
                    insert.reset();
                    insert.bind(1, rowid);
                    insert.step();
                } catch (const SqliteError&) {
                    ++failures;
                }
                if (rowid == std::numeric_limits<qint64>::max())
                    break;
                next = rowid + 1;
            }
            out.exec(QStringLiteral("COMMIT"));
        }
        if (attached)
            out.exec(QStringLiteral("DETACH DATABASE old"));
    }
    removeSidecars(path);
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        throw SqliteError(QStringLiteral("%1 kann nicht ersetzt werden").arg(QDir::toNativeSeparators(path)));
    }
}
