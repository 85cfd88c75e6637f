// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/Errors.h"
#include "tariffdb/Schema.h"

#include <QString>

// Bad content in a source CSV set. The message is one line "FILE:LINE: COLUMN: reason"
// (without LINE or COLUMN where neither applies); the command-line tool exits with code 2.
class CsvInputError : public KalventoError
{
public:
    using KalventoError::KalventoError;
};

// The CSV files of a data set, one per table, named after the table.
QString CsvFileName(const TableDef& def);

// Builds the four tariff tables from srcDir ("Anbieter.csv", "Tarife.csv", "Tarifedt.csv",
// "areacode.csv", optionally "db.ini", copied byte for byte, and optionally the destinations
// abroad "Ziele.csv" and "TarifZiele.csv", both or neither) into dataDir. A set without
// destinations removes those of the set it replaces. All tables are built
// in a temporary directory beside dataDir first and moved in only when every file was read
// without error, so a failed import leaves dataDir exactly as it was. A "db.ini" already in
// dataDir stays when srcDir has none. Throws CsvInputError on bad input and KalventoError or
// SqliteError on other failures.
void ImportCsv(const QString& srcDir, const QString& dataDir);
