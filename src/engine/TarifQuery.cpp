// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifQuery.h"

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
