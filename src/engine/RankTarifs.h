// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/FixedPoint.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "tariffdb/CalcFields.h"

// Seconds of the call-duration preset; -1 and other values outside 0..5 count as preset 0.
int DurationSeconds(int durationIndex);
// The seconds a query's call lasts: its Seconds when given, else its preset's.
int CallSeconds(const TarifQuery& query);

// Whether a row's "von-bis" text applies at the hour and day range of the query.
bool PeriodMatches(const QString& vonBis, int hour, int dayRange);

// The same decision from a period's stored fields, without building its text; valid for hours
// 0..99 (nullopt otherwise, then the text decides).
std::optional<bool> PeriodMatchesFields(int vonH, int bisH, const WeekdayFlags& days, int hour, int dayRange);
// Whether a period applies, from its stored fields where they decide and from its "von-bis" text
// where they cannot: what the SQL listing's early check and the ranking together keep.
bool PeriodApplies(int vonH, int bisH, const WeekdayFlags& days, const QString& vonBis, int hour,
                   int dayRange);

// Drops the rows whose period does not apply, prices the rest for the chosen duration (Euro,
// SortKey), sorts them cheapest first (ties by TarifID) and sets the comparison row from the
// first "Deutsche Telekom" row. Works only on the row texts.
void RankTarifs(TarifResult& result, const TarifQuery& query);
// The last step of the ranking: the comparison row from the first "Deutsche Telekom" row of the
// sorted rows; left untouched when there is none.
void PickComparison(TarifResult& result);

// The price of one row in euros, or nullopt when its increments cannot be read.
std::optional<Extended> RowCost(const TarifRow& row, int seconds);
// The same in either representation of the extended type (see FixedTextIn).
template <typename X> std::optional<X> RowCostIn(const TarifRow& row, int seconds);
