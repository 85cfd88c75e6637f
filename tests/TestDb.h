// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds small tariff data sets for tests: real table files in a temporary data directory.
#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"
#include "tariffdb/TableFile.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Each instance owns a new temporary directory whose data/de subfolder gets one table file per
// entry of AllTableDefs(). The directory and everything written into it are removed together with
// the object.
class TestDataDir
{
public:
    TestDataDir()
    {
        // mkpath creates the data and de levels in one call. The folder has to exist before
        // CreateTableFile writes the files into it.
        QDir().mkpath(dataDir());
        for (const TableDef* def : AllTableDefs())
            CreateTableFile(path(*def), *def);
    }
    // The trailing slash lets callers append a file name directly.
    QString programDir() const { return m_dir.path() + u'/'; }
    QString dataDir() const { return m_dir.path() + QStringLiteral("/data/de"); }
    // fileName is a Latin-1 C string from the table definition, joined below the data directory.
    QString path(const TableDef& def) const { return dataDir() + u'/' + QLatin1String(def.fileName); }

    // Runs SQL against one table file (e.g. an INSERT).
    void exec(const TableDef& def, const QString& sql) const
    {
        // Each call opens the file read-write and closes it on return. Every statement therefore
        // reaches the file on its own, and no handle stays open between helper calls.
        SqliteDb db(path(def), SQLITE_OPEN_READWRITE);
        db.exec(sql);
    }
    void provider(int id, const QString& name) const
    {
        exec(AnbieterTableDef(),
             QStringLiteral("INSERT INTO Anbieter (ID, AnbieterKurz, Visible) VALUES (%1, '%2', 1)")
                 .arg(id)
                 .arg(name));
    }
    // columns/values in SQL form; Visible=1 and Anmeldung=0 and Bundesweit=1 unless given.
    void tarif(int id, int anbieterId, const QString& vorwahl, const QString& extraCols = QString(),
               const QString& extraVals = QString()) const
    {
        // Bezeichnung is derived from the id, so id 7 gets the text 'T7'.
        QString cols = QStringLiteral("ID, AnbieterID, Vorwahl, Bezeichnung");
        QString vals = QStringLiteral("%1, %2, '%3', 'T%1'").arg(id).arg(anbieterId).arg(vorwahl);
        const QStringList defaults = {QStringLiteral("Visible"), QStringLiteral("Anmeldung"),
                                      QStringLiteral("Bundesweit"), QStringLiteral("Ortsnetz")};
        const QStringList defVals = {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                                     QStringLiteral("1")};
        // A default column is added only when extraCols does not already mention it, so a test can
        // set its own Visible or Ortsnetz without naming a column twice. For example, extraCols
        // "Visible" with extraVals "0" yields the columns "ID, AnbieterID, Vorwahl, Bezeichnung,
        // Anmeldung, Bundesweit, Ortsnetz, Visible".
        for (int i = 0; i < defaults.size(); ++i) {
            if (!extraCols.contains(defaults[i])) {
                cols += QStringLiteral(", ") + defaults[i];
                vals += QStringLiteral(", ") + defVals[i];
            }
        }
        // extraVals must list its values in the same order as extraCols. Both are appended after
        // the defaults.
        if (!extraCols.isEmpty()) {
            cols += QStringLiteral(", ") + extraCols;
            vals += QStringLiteral(", ") + extraVals;
        }
        exec(TarifeTableDef(), QStringLiteral("INSERT INTO Tarife (%1) VALUES (%2)").arg(cols, vals));
    }
    // A visible period on all days and hours unless the extra columns say otherwise.
    void period(int tarifId, const QString& kostenMin, const QString& takt1, const QString& takt2,
                const QString& extraCols = QString(), const QString& extraVals = QString()) const
    {
        QString cols = QStringLiteral("TarifID, KostenMin, Takt1, Takt2");
        // The three strings are pasted into the SQL unquoted. They must therefore be SQL literals
        // or expressions such as "0.05" or "60".
        QString vals = QStringLiteral("%1, %2, %3, %4").arg(tarifId).arg(kostenMin, takt1, takt2);
        // This uses the same override rule as tarif(), but Visible is the only column with a
        // default here.
        if (!extraCols.contains(QStringLiteral("Visible"))) {
            cols += QStringLiteral(", Visible");
            vals += QStringLiteral(", 1");
        }
        if (!extraCols.isEmpty()) {
            cols += QStringLiteral(", ") + extraCols;
            vals += QStringLiteral(", ") + extraVals;
        }
        exec(TarifedtTableDef(), QStringLiteral("INSERT INTO Tarifedt (%1) VALUES (%2)").arg(cols, vals));
    }
    void writeFile(const QString& name, const QByteArray& bytes) const
    {
        // The file goes into the data directory. Opening it WriteOnly replaces any earlier content
        // of a file with that name.
        QFile f(dataDir() + u'/' + name);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};
