// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <optional>
#include <vector>

// One result row: one price period of one tariff, as ten texts numbered like the columns of
// the result grid (0 Vorwahl .. 9 TarifID).
struct TarifRow
{
    static constexpr int kColumns = 10;

    QString Vorwahl;
    QString Anbieter;
    QString VonBis;
    QString Einwahl;
    QString Cent;
    QString Takt;
    QString Euro;
    QString Marks;
    QString SortKey;
    QString TarifID;
    // The tariff's info text (with one trailing blank) when it holds more than blanks.
    std::optional<QString> Remark;
    // The price of the whole call in cent with 4 decimals, when the query gave a start
    // (TarifQuery::StartSecond); nullopt as well when a unit of the call falls where the tariff
    // has no usable period.
    std::optional<QString> WholeCallCent;

    const QString& column(int k) const;
    QString& column(int k);
};

struct TarifResult
{
    std::vector<TarifRow> Rows;
    // Column 0 "VERGLEICH" and columns 1 to 6 of the cheapest "Deutsche Telekom" row.
    std::optional<TarifRow> Comparison;
    // The compared tariff's own prefix and ID, which the comparison row does not show.
    QString ComparisonVorwahl;
    QString ComparisonTarifID;
};
