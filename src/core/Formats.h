// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// The program's fixed text forms: dates "dd.mm.yy", times "hh:mm:ss", "." as decimal and as
// thousands separator. Two-digit years map into the 100-year window ending 50 years after the
// current year.

// Fixes the formats for the rest of the run.
void SetupFormats();

QString FormatDate(const QDate& date);             // "04.12.02"
QString FormatLongDate(const QDate& date);         // "04.12.2002"
QString FormatTime(const QTime& time);             // "14:07:55"
QString FormatDateTime(const QDateTime& dateTime); // "04.12.02 14:07:55"

// A number with thousands separators and the given decimals, both written with ".".
QString FormatNumber(double value, int decimals);

// Reads "d.m.yy" or "d.m.yyyy", optionally followed by a blank and "h:m" or "h:m:s".
// Surrounding blanks are ignored. nullopt for anything else.
std::optional<QDateTime> ParseDateTime(const QString& text);
std::optional<QDate> ParseDate(const QString& text);

// Maps a two-digit year into the window [current year - 49, current year + 50].
int ExpandTwoDigitYear(int yy, int currentYear);

// A German area code as a caller's own: "0" and two to five more digits, the first of them 2 to 9
// (00 leads abroad, 01 to mobile and service numbers).
bool IsAreaCode(const QString& code);
// The one line refusing anything else.
QString AreaCodeRefusal();
