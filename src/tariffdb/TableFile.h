#pragma once
#include "tariffdb/Schema.h"

#include <QString>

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

// Copies every readable row (the columns the schema and the file share) into a fresh file with
// the current schema and format version, then swaps it in. Serves both the conversion of an
// older format and the repair of a damaged file. Throws on failure; the old file then stays.
void RebuildTableFile(const QString& path, const TableDef& def);
