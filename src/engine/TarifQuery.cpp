// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifQuery.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

// The list is a function-local static: it is built on the first call and the same reference is
// returned after that, so a caller may keep the reference.
const QStringList& TargetTexts()
{
    static const QStringList texts = {QStringLiteral("Ortsnetz"), QStringLiteral("Ferngespräch"),
                                      QStringLiteral("Mobilfunk")};
    return texts;
}

const QStringList& DurationTexts()
{
    static const QStringList texts = {QStringLiteral("ca. 1 Minute"),   QStringLiteral("ca. 3 Minuten"),
                                      QStringLiteral("ca. 10 Minuten"), QStringLiteral("ca. 15 Minuten"),
                                      QStringLiteral("ca. 30 Minuten"), QStringLiteral("ca. 1 Stunde")};
    return texts;
}

const QStringList& DayRangeTexts()
{
    static const QStringList texts = {QStringLiteral("Mo. - Fr."), QStringLiteral("Wochenende"),
                                      QStringLiteral("Feiertag")};
    return texts;
}

// Every entry is scanned, and an entry replaces the current match only when its Ziel is strictly
// longer, so among matches of equal length the first in list order wins. Example: with Ziel "43"
// and "436", the digits "4366..." give the index of "436".
int LongestDestination(const std::vector<Destination>& list, const QString& digits)
{
    int found = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const QString& ziel = list[i].Ziel;
        if (digits.startsWith(ziel) && (found < 0 || ziel.size() > list[std::size_t(found)].Ziel.size()))
            found = int(i);
    }
    return found;
}

void SortByGermanName(std::vector<Destination>& list)
{
    // The collator is built anew on each call. stable_sort keeps the given order for names that
    // the case-insensitive collator calls equal.
    QCollator german(QLocale(QLocale::German, QLocale::Germany));
    german.setCaseSensitivity(Qt::CaseInsensitive);
    german.setNumericMode(true);
    std::stable_sort(list.begin(), list.end(), [&](const Destination& a, const Destination& b) {
        return german.compare(a.Name, b.Name) < 0;
    });
}
