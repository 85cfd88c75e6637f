// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/CalcFields.h"

// The whole-week shapes are tested first: "Mo-Fr" needs exactly the five workdays and "Sa+So"
// exactly the weekend. Any other set, none included, runs the set abbreviations together in week
// order. Example: Mo, Mi and Sa give "MoMiSa".
QString CalcTage(const WeekdayFlags& d)
{
    const bool workdays = d.mo && d.di && d.mi && d.dox && d.fr;
    const bool noWorkdays = !d.mo && !d.di && !d.mi && !d.dox && !d.fr;
    if (workdays && !d.sa && !d.so)
        return QStringLiteral("Mo-Fr");
    if (noWorkdays && d.sa && d.so)
        return QStringLiteral("Sa+So");
    if (workdays && d.sa && d.so)
        return QString();
    QString out;
    const std::pair<bool, const char*> names[] = {{d.mo, "Mo"}, {d.di, "Di"}, {d.mi, "Mi"}, {d.dox, "Do"},
                                                  {d.fr, "Fr"}, {d.sa, "Sa"}, {d.so, "So"}};
    for (const auto& [set, name] : names) {
        if (set)
            out += QLatin1String(name);
    }
    return out;
}

// Only both hours 0 give empty. Example: 8 and 18 give "8-18", 0 and 5 give "0-5".
QString CalcH(int vonH, int bisH)
{
    if (vonH == 0 && bisH == 0)
        return QString();
    return QString::number(vonH) + u'-' + QString::number(bisH);
}
