// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TarifQuery.h"

#include <QString>
#include <QStringList>

// The filters of one search, as SQL conditions on the tariff table (alias t) and the period
// table (alias e). The terms are fixed texts chosen by the query's fields; nothing the user or
// a data file supplies is ever pasted into them (the caller's area code is bound separately).
struct TarifFilter
{
    QStringList TarifeTerms;
    QStringList TarifedtTerms;
    // Selected after the listing's own columns. Abroad: the length of the tariff's longest Ziel
    // that begins the destination (bound as ?3).
    QString ExtraColumns;

    QString tarifeSql() const { return TarifeTerms.join(QStringLiteral(" and ")); }
    QString tarifedtSql() const { return TarifedtTerms.join(QStringLiteral(" and ")); }
};

// An empty Boolean field counts as false in every term.
TarifFilter BuildTarifFilters(const TarifQuery& query);

// The pieces BuildTarifFilters puts together, for callers that evaluate them per tariff: the
// term of one call target (empty outside 0..3; abroad it reads the destination bound as ?3) and the terms
// that leave out premium prefixes.
QString TargetTerm(int target);
QStringList Exclude0190Terms();
// True for a row Exclude0190Terms leaves out: its Vorwahl is a premium-rate dial-in number
// (0190..., 0900...), not a carrier prefix, and no number is ever dialled through it.
bool IsPremiumDialIn(const QString& vorwahl);
