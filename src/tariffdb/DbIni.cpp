// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/DbIni.h"

#include "core/Errors.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "core/ProgramDir.h"

namespace {

// Fallback data date, used when db.ini cannot be read or its DataDate is missing or does not
// parse.
const QDateTime kDefaultDataDate(QDate(2003, 5, 1), QTime(0, 0));
QDateTime g_localDataDate = kDefaultDataDate;
HolidayArray g_holidays;

} // namespace

void ReadDbIni()
{
    ReadDbIniFrom(DataDir() + QStringLiteral("/db.ini"));
}

void ReadDbIniFrom(const QString& path)
{
    // Every entry is cleared first, so holidays from an earlier, longer file cannot survive a
    // reread of a shorter one.
    g_holidays.fill(QString());
    // An unreadable file describes no data set: the next update must bring a whole one.
    g_localDataDate = kDefaultDataDate;
    IniFile ini;
    try {
        ini = IniFile::load(path);
    } catch (const KalventoError&) {
        return; // an unreadable file ends the reading silently
    }
    const auto date =
        ParseDateTime(ini.readString(QStringLiteral("Database"), QStringLiteral("DataDate"), QString()));
    g_localDataDate = date ? *date : kDefaultDataDate;
    // Keys Day1, Day2, … are read in order. The first missing or empty key ends the list, so a gap
    // hides every later day.
    for (int n = 1; n <= kMaxHolidays; ++n) {
        const QString day =
            ini.readString(QStringLiteral("Holiday"), QStringLiteral("Day%1").arg(n), QString());
        if (day.isEmpty())
            break;
        // Entries are cut to 10 characters so they can compare equal to the FormatDate text used
        // in IsHolidayToday.
        g_holidays[n - 1] = day.left(10);
    }
}

QDateTime LocalDataDate()
{
    return g_localDataDate;
}

const HolidayArray& HolidayList()
{
    return g_holidays;
}

bool IsWeekendToday(const QDate& today)
{
    return today.dayOfWeek() >= 6;
}

bool IsHolidayToday(const QDate& today)
{
    // Sunday (ISO day 7) counts as a holiday whatever the list holds.
    if (today.dayOfWeek() == 7)
        return true;
    const QString text = FormatDate(today);
    for (const auto& h : g_holidays) {
        if (!h.isEmpty() && h == text)
            return true;
    }
    return false;
}

int DayRangeOf(const QDate& today)
{
    // The weekend is tested first, so a listed holiday on a Saturday gives 1 and so does every
    // Sunday. A listed Wednesday gives 2, an unlisted one 0.
    return IsWeekendToday(today) ? 1 : IsHolidayToday(today) ? 2 : 0;
}
