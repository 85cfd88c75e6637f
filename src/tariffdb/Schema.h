// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <span>
#include <vector>

// The four tariff tables. Every table lives in its own SQLite file in DataDir under the
// original table file name, so a data package can replace, and a repair rebuild, one table
// at a time. Texts are stored as UTF-8 but must fit Windows-1252 and the field size in
// characters; dates are stored as "YYYY-MM-DD"; Booleans as 0/1; an empty field is NULL.

enum class FieldType { Text, Memo, AutoInc, Integer, Boolean, Float, Date };

struct FieldDef
{
    const char* name;
    FieldType type;
    int size = 0;          // characters, for Text only
    bool required = false; // NOT NULL
};

struct IndexDef
{
    const char* name;
    const char* columns; // SQL column list, e.g. "AnbieterID, Bezeichnung COLLATE NOCASE"
    bool unique = false;
};

struct TableDef
{
    const char* name;     // SQL table name inside the file
    const char* fileName; // file in DataDir
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef* field(const QString& fieldName) const; // case-insensitive; nullptr if absent
    QString createTableSql(const QString& schema = QString()) const;
    QStringList createIndexSql(const QString& schema = QString()) const;
};

// Stored as PRAGMA user_version; 300 reads as the version text "3.00".
constexpr int kTableFormatVersion = 300;
QString FormatVersionText(int userVersion);

const TableDef& AnbieterTableDef();
const TableDef& TarifeTableDef();
const TableDef& TarifedtTableDef();
const TableDef& AreaCodeTableDef();
// In the order the tables are opened at start-up: Anbieter, Tarifedt, Tarife, areacode.
std::span<const TableDef* const> AllTableDefs();

// The destinations abroad: Ziele (a leading part of an international number after "00" and its
// German name) and TarifZiele (which tariff serves which Ziel). A data set holds both or neither;
// without them it has no destinations abroad.
const TableDef& ZieleTableDef();
const TableDef& TarifZieleTableDef();
std::span<const TableDef* const> DestinationTableDefs();
// A Ziel: 1 to 15 decimal digits.
constexpr int kZielMaxDigits = 15;
bool IsZiel(QStringView text);
