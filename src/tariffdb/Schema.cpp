// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/Schema.h"

#include <QStringList>

namespace {

QString sqlType(FieldType t)
{
    // Memo and Date are also stored as TEXT, and Boolean as INTEGER. AutoInc becomes INTEGER
    // PRIMARY KEY, which SQLite makes an alias of the rowid.
    switch (t) {
    case FieldType::Text:
    case FieldType::Memo:
    case FieldType::Date:
        return QStringLiteral("TEXT");
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case FieldType::Integer:
    case FieldType::Boolean:
        return QStringLiteral("INTEGER");
    case FieldType::Float:
        return QStringLiteral("REAL");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("TEXT");
}

QString prefix(const QString& schema)
{
    // An empty schema leaves names unqualified; "x" gives the prefix "x". (quoted, with a trailing
    // dot).
    return schema.isEmpty() ? QString() : QStringLiteral("\"%1\".").arg(schema);
}

} // namespace

const FieldDef* TableDef::field(const QString& fieldName) const
{
    for (const auto& f : fields) {
        // The first field whose name matches without regard to case is returned.
        if (fieldName.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

QString TableDef::createTableSql(const QString& schema) const
{
    QStringList cols;
    for (const auto& f : fields) {
        QString c = QStringLiteral("\"%1\" %2").arg(QLatin1String(f.name), sqlType(f.type));
        if (f.required)
            c += QStringLiteral(" NOT NULL");
        // Only Text fields with a size get a length check, and length() counts characters.
        // AnbieterKurz gives "AnbieterKurz" TEXT NOT NULL CHECK (length("AnbieterKurz") <= 25);
        // AreaCode, with size 0, gets none.
        if (f.type == FieldType::Text && f.size > 0)
            c += QStringLiteral(" CHECK (length(\"%1\") <= %2)").arg(QLatin1String(f.name)).arg(f.size);
        // Booleans are constrained to 0 or 1 in the table itself.
        if (f.type == FieldType::Boolean)
            c += QStringLiteral(" CHECK (\"%1\" IN (0, 1))").arg(QLatin1String(f.name));
        cols << c;
    }
    return QStringLiteral("CREATE TABLE %1\"%2\" (%3)")
        .arg(prefix(schema), QLatin1String(name), cols.join(QStringLiteral(", ")));
}

QStringList TableDef::createIndexSql(const QString& schema) const
{
    QStringList out;
    for (const auto& i : indexes) {
        // The schema prefix goes on the index name and the table stays unqualified, as SQLite's
        // CREATE INDEX syntax requires. columns is pasted in unquoted, so clauses such as COLLATE
        // NOCASE pass through.
        out << QStringLiteral("CREATE %1INDEX %2\"%3\" ON \"%4\" (%5)")
                   .arg(i.unique ? QStringLiteral("UNIQUE ") : QString(), prefix(schema),
                        QLatin1String(i.name), QLatin1String(name), QLatin1String(i.columns));
    }
    return out;
}

QString FormatVersionText(int userVersion)
{
    // The minor part is padded to two digits: 300 gives "3.00" and 305 gives "3.05".
    return QStringLiteral("%1.%2").arg(userVersion / 100).arg(userVersion % 100, 2, 10, QChar(u'0'));
}

const TableDef& AnbieterTableDef()
{
    // The local static is built once on first call. The field order here is the column order of
    // CREATE TABLE.
    static const TableDef def{"Anbieter",
                              "Anbieter.DAT",
                              {{"AnbieterKurz", FieldType::Text, 25, true},
                               {"Anschrift", FieldType::Memo},
                               {"AnbieterVoll", FieldType::Text, 30},
                               {"ID", FieldType::AutoInc},
                               {"URL", FieldType::Memo},
                               {"TelInfo", FieldType::Text, 20},
                               {"TelTech", FieldType::Text, 20},
                               {"Fax", FieldType::Text, 20},
                               {"Mail", FieldType::Memo},
                               {"Stand", FieldType::Date},
                               {"Notiz", FieldType::Memo},
                               {"Visible", FieldType::Boolean}},
                              {{"AnbieterIDidx", "ID", true}}};
    return def;
}

const TableDef& TarifeTableDef()
{
    // The unique index pairs Bezeichnung with ID; AnbieterIdx orders a provider's tariffs by name
    // without regard to case.
    static const TableDef def{"Tarife",
                              "Tarife.DAT",
                              {{"ID", FieldType::AutoInc},
                               {"AnbieterID", FieldType::Integer},
                               {"Vorwahl", FieldType::Text, 15},
                               {"Ortsnetz", FieldType::Boolean},
                               {"Nah", FieldType::Boolean},
                               {"Regio", FieldType::Boolean},
                               {"Fern", FieldType::Boolean},
                               {"Mobil", FieldType::Boolean},
                               {"Bezeichnung", FieldType::Text, 25},
                               {"URL", FieldType::Memo},
                               {"Anmeldung", FieldType::Boolean},
                               {"AnmeldungTel", FieldType::Text, 17},
                               {"InfoText", FieldType::Memo},
                               {"Visible", FieldType::Boolean},
                               {"Bundesweit", FieldType::Boolean},
                               {"AreaSheme", FieldType::Integer},
                               {"ValidFrom", FieldType::Date},
                               {"ValidTo", FieldType::Date}},
                              {{"TarifTableIndex1", "Bezeichnung, ID", true},
                               {"AnbieterIdx", "AnbieterID, Bezeichnung COLLATE NOCASE"}}};
    return def;
}

const TableDef& TarifedtTableDef()
{
    static const TableDef def{"Tarifedt",
                              "Tarifedt.DAT",
                              {{"ID", FieldType::AutoInc},
                               {"TarifID", FieldType::Integer},
                               {"KostenMin", FieldType::Float},
                               {"KostenAufbau", FieldType::Float},
                               {"Mo", FieldType::Boolean},
                               {"Di", FieldType::Boolean},
                               {"Mi", FieldType::Boolean},
                               {"Do", FieldType::Boolean},
                               {"Fr", FieldType::Boolean},
                               {"Sa", FieldType::Boolean},
                               {"So", FieldType::Boolean},
                               {"VonH", FieldType::Integer},
                               {"BisH", FieldType::Integer},
                               {"Takt1", FieldType::Float},
                               {"Takt2", FieldType::Float},
                               {"Visible", FieldType::Boolean}},
                              {{"TarifSubTableIndex1", "ID", true}, {"TarifIdx", "TarifID, ID"}}};
    return def;
}

const TableDef& AreaCodeTableDef()
{
    // AreaCode has no size, so no length check is generated; the table and file names are lower
    // case.
    static const TableDef def{"areacode",
                              "areacode.dat",
                              {{"ShemeID", FieldType::Integer}, {"AreaCode", FieldType::Text}},
                              {{"AreaCodeIdx", "ShemeID, AreaCode"}}};
    return def;
}

std::span<const TableDef* const> AllTableDefs()
{
    // Tarifedt is listed before Tarife on purpose, in the start-up order. The destination tables
    // are not in this list; DestinationTableDefs holds them.
    static const TableDef* const all[] = {&AnbieterTableDef(), &TarifedtTableDef(), &TarifeTableDef(),
                                          &AreaCodeTableDef()};
    return all;
}

const TableDef& ZieleTableDef()
{
    static const TableDef def{
        "Ziele",
        "Ziele.DAT",
        {{"Ziel", FieldType::Text, kZielMaxDigits, true}, {"Name", FieldType::Text, 40, true}},
        {{"ZielIdx", "Ziel", true}}};
    return def;
}

const TableDef& TarifZieleTableDef()
{
    static const TableDef def{
        "TarifZiele",
        "TarifZiele.DAT",
        {{"TarifID", FieldType::Integer, 0, true}, {"Ziel", FieldType::Text, kZielMaxDigits, true}},
        {{"TarifZielIdx", "TarifID, Ziel"}, {"ZielTarifIdx", "Ziel"}}};
    return def;
}

std::span<const TableDef* const> DestinationTableDefs()
{
    static const TableDef* const all[] = {&ZieleTableDef(), &TarifZieleTableDef()};
    return all;
}

bool IsZiel(QStringView text)
{
    // "49" is a Ziel. An empty text, 16 digits or "+49" is not; only ASCII digits count.
    if (text.isEmpty() || text.size() > kZielMaxDigits)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
