#include "engine/TarifFilter.h"

TarifFilter BuildTarifFilters(const TarifQuery& query)
{
    TarifFilter f;
    f.TarifeTerms << QStringLiteral("coalesce(t.Anmeldung, 0) = 0") << QStringLiteral("t.Visible = 1");
    f.TarifedtTerms << QStringLiteral("e.Visible = 1");
    switch (query.Target) {
    case 0:
        f.TarifeTerms << QStringLiteral("t.Ortsnetz = 1");
        break;
    case 1:
        f.TarifeTerms << QStringLiteral("t.Fern = 1");
        break;
    case 2:
        f.TarifeTerms << QStringLiteral("t.Mobil = 1");
        break;
    default:
        break;
    }
    if (query.Exclude0190) {
        // substr instead of LIKE: a prefix test without wildcard or case rules.
        f.TarifeTerms << QStringLiteral("substr(coalesce(t.Vorwahl, ''), 1, 4) <> '0190'")
                      << QStringLiteral("substr(coalesce(t.Vorwahl, ''), 1, 4) <> '0900'");
    }
    return f;
}
