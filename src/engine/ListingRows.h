// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listing statement's columns and the row texts made from them. Both the SQL listing and
// the prepared listing read their rows through these, so they write the very same texts.
#include "engine/TarifRow.h"
#include "tariffdb/CalcFields.h"
#include "tariffdb/Sqlite.h"

#include <QString>
#include <optional>

enum ListingColumn {
    cTarifID,
    cVorwahl,
    cInfoText,
    cBundesweit,
    cAnbieterKurz,
    cKostenMin,
    cKostenAufbau,
    cDays,
    cVonH,
    cBisH,
    cTakt1,
    cTakt2,
    kListingColumns
};

// The select list of the columns above, in their order.
QString ListingColumnsSql();
// FROM and JOIN of tariffs, providers and periods; periodTerms restrict the joined periods.
QString ListingJoinSql(const QString& periodTerms);
// The validity dates (bound as ?1, today as ISO text) and the regional coverage (?2, the
// caller's area code) of a tariff t.
QString ListingValiditySql();
// Tariffs in the order of the provider index, each with its periods in the order of the period
// index.
QString ListingOrderSql();

struct ListingPeriod
{
    int vonH = 0;
    int bisH = 0;
    WeekdayFlags days;
};
ListingPeriod ReadListingPeriod(const SqliteStmt& st);
// "von-bis" as the result grid shows it: the hours text, one blank and the days text.
QString ListingVonBis(const ListingPeriod& p);

// The period's price per minute in cent, unrounded ("2.9928"; "0" for zero and negative
// prices): what the row's Cent shows with 2 decimals.
QString ListingRate(const SqliteStmt& st);

// Makes result rows from the current statement row; the texts of one tariff are read once
// and shared by all its periods that come next to each other.
class ListingRowReader
{
public:
    TarifRow row(const SqliteStmt& st, QString vonBis);

private:
    qint64 m_textsOf = -1; // the tariff whose shared texts are loaded
    QString m_vorwahl, m_anbieter, m_tarifId, m_marks;
    std::optional<QString> m_remark;
};
