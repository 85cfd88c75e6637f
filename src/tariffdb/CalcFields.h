// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The display texts of a price period, computed from its stored fields every time a period row
// is read. The ranking reads them back to decide whether a period applies, so their exact form
// matters.

struct WeekdayFlags
{
    bool mo = false, di = false, mi = false, dox = false, fr = false, sa = false, so = false;
};

// "Mo-Fr", "Sa+So", empty for all seven days or none, else the day abbreviations run together.
QString CalcTage(const WeekdayFlags& days);
// "VonH-BisH" unless both are 0 (then empty). Empty hour fields count as 0.
QString CalcH(int vonH, int bisH);
