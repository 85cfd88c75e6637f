// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifFilter.h"

// Maps a call target to one condition on the tariff table t: targets 0, 1 and 2 test its Ortsnetz,
// Fern or Mobil flag; any other target gives an empty string, which BuildTarifFilters leaves out.
QString TargetTerm(int target)
{
    switch (target) {
    case 0:
        return QStringLiteral("t.Ortsnetz = 1");
    case 1:
        return QStringLiteral("t.Fern = 1");
    case 2:
        return QStringLiteral("t.Mobil = 1");
    case kTargetAbroad:
        // A tariff qualifies abroad when one of its nonempty Ziele is a prefix of the destination
        // bound as ?3, e.g. Ziel "43" for destination "431234".
        return QStringLiteral("t.ID IN (SELECT z.TarifID FROM tarifziele.TarifZiele z "
                              "WHERE length(z.Ziel) > 0 AND substr(?3, 1, length(z.Ziel)) = z.Ziel)");
    default:
        return QString();
    }
}

// coalesce turns a null Vorwahl into '', so the test is true and such a tariff stays in instead of
// the null comparison dropping it.
QStringList Exclude0190Terms()
{
    // substr instead of LIKE: a prefix test without wildcard or case rules.
    return {QStringLiteral("substr(coalesce(t.Vorwahl, ''), 1, 4) <> '0190'"),
            QStringLiteral("substr(coalesce(t.Vorwahl, ''), 1, 4) <> '0900'")};
}

bool IsPremiumDialIn(const QString& vorwahl)
{
    return vorwahl.startsWith(QLatin1String("0190")) || vorwahl.startsWith(QLatin1String("0900"));
}

TarifFilter BuildTarifFilters(const TarifQuery& query)
{
    TarifFilter f;
    f.TarifeTerms << QStringLiteral("coalesce(t.Anmeldung, 0) = 0") << QStringLiteral("t.Visible = 1");
    f.TarifedtTerms << QStringLiteral("e.Visible = 1");
    if (const QString target = TargetTerm(query.Target); !target.isEmpty())
        f.TarifeTerms << target;
    if (query.Exclude0190)
        f.TarifeTerms << Exclude0190Terms();
    // list() reads this column at index kListingColumns to keep, per dial prefix, only rows whose
    // tariff reached the longest matching Ziel.
    if (query.Target == kTargetAbroad)
        f.ExtraColumns = QStringLiteral("(SELECT max(length(z.Ziel)) FROM tarifziele.TarifZiele z "
                                        "WHERE z.TarifID = t.ID AND length(z.Ziel) > 0 "
                                        "AND substr(?3, 1, length(z.Ziel)) = z.Ziel)");
    return f;
}
