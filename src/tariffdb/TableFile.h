#pragma once
#include "tariffdb/Schema.h"

#include <QString>

// Operations on one table file, independent of the open database.

// Creates a new, empty table file with the table's schema, indexes and format version.
// An existing file at the path is replaced.
void CreateTableFile(const QString& path, const TableDef& def);

// Format version text of the file ("3.00"). Throws SqliteError when the file is missing or
// cannot be read.
QString ReadTableVersion(const QString& path);

// True when the file is an intact database holding the table with every column of the schema.
// When version is given and the file opens, it receives the file's format version text, read
// before the checks (so an older file that fails them still tells its version).
bool CheckTableFile(const QString& path, const TableDef& def, QString* why = nullptr, QString* version = nullptr);

// Copies every readable row (the columns the schema and the file share) into a fresh file with
// the current schema and format version, then swaps it in. Serves both the conversion of an
// older format and the repair of a damaged file. Throws on failure; the old file then stays.
void RebuildTableFile(const QString& path, const TableDef& def);
