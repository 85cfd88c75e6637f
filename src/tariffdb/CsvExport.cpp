// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/CsvExport.h"

#include "core/Errors.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/FileSet.h"
#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <vector>

namespace {

// Quotes only when the text holds a comma, quote, CR or LF; the scan stops at the first such byte.
// Inside quotes each quote is doubled, so a"b becomes "a""b".
void appendCell(QByteArray& out, const char* text, int size)
{
    bool quote = false;
    for (int i = 0; i < size && !quote; ++i) {
        const char c = text[i];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) {
        out.append(text, size);
        return;
    }
    out += '"';
    for (int i = 0; i < size; ++i) {
        if (text[i] == '"')
            out += '"';
        out += text[i];
    }
    out += '"';
}

void appendValue(QByteArray& out, sqlite3_stmt* st, int col)
{
    // Goes by the storage type of the stored value, not the schema field. NULL writes nothing,
    // leaving an empty cell between commas. Text and any other type go through appendCell as the
    // bytes sqlite3_column_text gives.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_NULL:
        break;
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_column_int64(st, col));
        break;
    case SQLITE_FLOAT: {
        // Shortest text that reads back to the same double: "1.5", "60", "0.1".
        char buf[32];
        // Without a format argument, to_chars writes the shortest form that reads back exactly; 32
        // bytes hold any double in that form.
        const auto res = std::to_chars(buf, buf + sizeof buf, sqlite3_column_double(st, col));
        out.append(buf, res.ptr - buf);
        break;
    }
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        appendCell(out, text, sqlite3_column_bytes(st, col));
        break;
    }
    }
}

void writeNewFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // NewOnly refuses an existing file, so a clash in the work directory throws instead of
    // overwriting. A short write or a failed flush throws IoError with the path and Qt's error
    // text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
        !file.flush())
        throw IoError(QStringLiteral("%1 nicht geschrieben: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

void exportTable(const QString& tablePath, const TableDef& def, const QString& csvPath, const QByteArray& eol)
{
    // A missing table file throws before anything of this table is written.
    if (!QFileInfo(tablePath).isFile())
        throw KalventoError(
            QStringLiteral("Tabelle %1 nicht gefunden").arg(QDir::toNativeSeparators(tablePath)));
    SqliteDb db(tablePath, SQLITE_OPEN_READONLY);

    // The header lists the schema's field names in stored order. The SELECT quotes the same names
    // in the same order, so result column i is field i.
    QStringList cols;
    QByteArray out;
    for (const auto& f : def.fields) {
        cols << QStringLiteral("\"%1\"").arg(QLatin1String(f.name));
        if (!out.isEmpty())
            out += ',';
        out += f.name;
    }
    out += eol;

    // Row order is the key order, so an import of the result numbers missing IDs the same way.
    SqliteStmt st = db.prepare(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid")
                                   .arg(cols.join(QLatin1Char(',')), QLatin1String(def.name)));
    const int n = static_cast<int>(def.fields.size());
    // Each row becomes one line ending in eol. The whole file is built in memory and written once.
    while (st.step()) {
        for (int i = 0; i < n; ++i) {
            if (i > 0)
                out += ',';
            appendValue(out, st.handle(), i);
        }
        out += eol;
    }

    writeNewFile(csvPath, out);
}

void exportInto(const QString& dataDir, const QString& outDir, const QString& workDir, const QByteArray& eol)
{
    QStringList written;
    // The four base tables are always exported; a missing one throws in exportTable.
    std::vector<const TableDef*> tables = {&AnbieterTableDef(), &TarifeTableDef(), &TarifedtTableDef(),
                                           &AreaCodeTableDef()};
    // The destinations abroad where the set has them (both tables, as only both are read).
    const auto present = [&](const TableDef* def) {
        return QFileInfo::exists(dataDir + QLatin1Char('/') + QLatin1String(def->fileName));
    };
    // The destination tables are added only when every one of their files exists; with one
    // missing, neither is exported.
    if (std::all_of(DestinationTableDefs().begin(), DestinationTableDefs().end(), present))
        tables.insert(tables.end(), DestinationTableDefs().begin(), DestinationTableDefs().end());
    for (const TableDef* def : tables) {
        exportTable(dataDir + QLatin1Char('/') + QLatin1String(def->fileName), *def,
                    workDir + QLatin1Char('/') + CsvFileName(*def), eol);
        written << CsvFileName(*def);
    }
    // db.ini is copied byte for byte into the work directory and listed with the CSV files.
    const QString dbIni = dataDir + QStringLiteral("/db.ini");
    if (QFileInfo(dbIni).isFile()) {
        QFile in(dbIni);
        if (!in.open(QIODevice::ReadOnly))
            throw IoError(
                QStringLiteral("%1 nicht lesbar: %2").arg(QDir::toNativeSeparators(dbIni), in.errorString()));
        writeNewFile(workDir + QStringLiteral("/db.ini"), in.readAll());
        written << QStringLiteral("db.ini");
    }
    // Only the names collected in written are moved into outDir. Any throw before this line leaves
    // outDir as it was.
    InstallFiles(workDir, outDir, written);
}

} // namespace

void ExportCsv(const QString& dataDir, const QString& outDir, CsvLineEnd lineEnd)
{
    // Recorded before mkpath, so a failure removes outDir only when this call created it.
    const bool existed = QFileInfo(outDir).isDir();
    if (!QDir().mkpath(outDir))
        throw IoError(QStringLiteral("Verzeichnis %1 nicht angelegt").arg(QDir::toNativeSeparators(outDir)));
    const QByteArray eol = lineEnd == CsvLineEnd::CrLf ? QByteArray("\r\n") : QByteArray("\n");
    try {
        // Everything is written in a hidden directory inside outDir (so the moves stay on one
        // file system) and moved in together: outDir gets every file or keeps its old ones.
        QTemporaryDir work(outDir + QStringLiteral("/.export-XXXXXX"));
        // The work directory is a local of the try block, so it and its files are removed before
        // the catch runs.
        if (!work.isValid())
            throw IoError(QStringLiteral("Arbeitsverzeichnis nicht angelegt: %1").arg(work.errorString()));
        exportInto(dataDir, outDir, work.path(), eol);
    } catch (...) {
        // rmdir removes only an empty directory, so files that were already there are kept.
        if (!existed)
            QDir().rmdir(outDir); // only when empty: nothing of the failed run stays
        throw;
    }
}
