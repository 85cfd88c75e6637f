// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// The inputs of one tariff search, as the main window's selectors give them. Values outside
// the listed ranges mean "nothing selected" and impose no condition.
struct TarifQuery
{
    int Target = 0;        // 0 "Ortsnetz", 1 "Ferngespräch", 2 "Mobilfunk", 3 abroad (kTargetAbroad)
    int DurationIndex = 3; // 0 "ca. 1 Minute" .. 5 "ca. 1 Stunde"; -1 counts as 0
    int Hour = 0;          // 0..23
    int DayRange = 0;      // 0 "Mo. - Fr.", 1 "Wochenende", 2 "Feiertag"
    bool Exclude0190 = false;
    QString CallerAreaCode; // the caller's own area code, for regional tariffs
    // Abroad: the international digits of the number called, without "00" or "+" (a
    // destination chosen without a number: its Ziel).
    QString Destination;

    // A call given by its start and its exact length (the command line and the lookup service;
    // the window leaves them unset, and its answers do not change).
    int Seconds = 0;              // > 0: the length priced, instead of the preset's
    int StartSecond = -1;         // >= 0: the call starts at this second of the day asked, and every row
                                  // carries its whole-call price
    bool RankByWholeCall = false; // rank by the whole-call price (with StartSecond only)
};

// The call target abroad, served by the tariffs listed for the number's destination.
constexpr int kTargetAbroad = 3;

// A destination abroad: its Ziel, its name and, where counted, the dial prefixes that serve it.
struct Destination
{
    QString Ziel;
    QString Name;
    int Offers = 0;
};

// Of a list of destinations, the index of the one whose Ziel is the longest that begins the
// international digits; -1 for none.
int LongestDestination(const std::vector<Destination>& list, const QString& digits);
// Sorts destinations as a German reader looks for a name: "Österreich" among the O, letter case
// aside, "Ziel 20" before "Ziel 100"; equal names keep their order. Loads the collation.
void SortByGermanName(std::vector<Destination>& list);

// The texts of the values, as the window's selectors, the printed table and the command line
// show them, in the order of the values.
const QStringList& TargetTexts();   // "Ortsnetz", "Ferngespräch", "Mobilfunk"
const QStringList& DurationTexts(); // "ca. 1 Minute" .. "ca. 1 Stunde"
const QStringList& DayRangeTexts(); // "Mo. - Fr.", "Wochenende", "Feiertag"
