// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "tariffdb/Schema.h"

#include <QString>

#include <functional>

class SqliteDb;

// Operations on one table file, independent of the open database.

// Creates a new, empty table file with the table's schema, indexes and format version.
// An existing file at the path is replaced.
void CreateTableFile(const QString& path, const TableDef& def);

// Format version text of the file ("3.00"). Throws SqliteError when the file is missing or
// cannot be read.
QString ReadTableVersion(const QString& path);

// True when the file is an intact database holding the table with every column of the schema.
bool CheckTableFile(const QString& path, const TableDef& def, QString* why = nullptr);

// The same checks on a table file attached to db under schema ("main" for the file db
// opened); throws SqliteError naming what failed.
void CheckAttachedTable(SqliteDb& db, const QString& schema, const TableDef& def);

enum class RebuildMode {
    // An older format or another text encoding: only an intact file whose every row can be
    // carried over is replaced; otherwise nothing changes and the result says incomplete.
    Convert,
    // A damaged file: every row that can still be read is kept, through SQLite when the file
    // reads whole, else straight from its pages; a damaged page or record costs only its rows.
    Salvage,
};

struct RebuildResult
{
    int rowsKept = 0;
    bool complete = false; // the file read whole and every row was carried over
};

// Copies the rows (the columns the schema and the file share; a text longer than its field is
// cut to the field's size) into a fresh file with the current schema and format version under a
// unique temporary name beside the old one, then renames it over the old file. Throws when the
// new file cannot be written or put in place; the old file then stays as it was.
RebuildResult RebuildTableFile(const QString& path, const TableDef& def, RebuildMode mode);

// Removes what an interrupted rebuild or CSV import leaves behind: "*.rebuild" files (with their
// journals) in dataDir and the import's hidden work folders beside it.
void RemoveTableLeftovers(const QString& dataDir);

// Called at the steps of a table replacement ("written": the new file is complete under its
// temporary name; "replaced": it has been renamed over the old one). For tests that stop a
// process there.
void SetTableReplaceHook(std::function<void(const char* step)> hook);
