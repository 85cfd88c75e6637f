// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>

// The data-set description "db.ini" beside the tables: the date of the installed data and the
// public holidays. Process-wide values, changed only by ReadDbIni.

constexpr int kMaxHolidays = 15;
using HolidayArray = std::array<QString, kMaxHolidays>;

// Reads DataDir()/db.ini.
void ReadDbIni();
// Reads the given file; a missing file gives the defaults (1 May 2003, no holidays).
void ReadDbIniFrom(const QString& path);

QDateTime LocalDataDate();
// Entries beyond the last holiday read are empty; each entry holds at most 10 characters.
const HolidayArray& HolidayList();

bool IsWeekendToday(const QDate& today = QDate::currentDate());
// Every Sunday, and every day whose "dd.mm.yy" text equals a holiday entry exactly.
bool IsHolidayToday(const QDate& today = QDate::currentDate());
// The day range a search for today starts from: 1 "Wochenende" on a weekend day, else
// 2 "Feiertag" on a holiday, else 0 "Mo. - Fr.".
int DayRangeOf(const QDate& today = QDate::currentDate());
