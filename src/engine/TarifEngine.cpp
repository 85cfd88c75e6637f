#include "engine/TarifEngine.h"

#include "engine/FixedPoint.h"
#include "engine/RankTarifs.h"
#include "tariffdb/CalcFields.h"
#include "tariffdb/TariffDatabase.h"

namespace {

enum Col {
    cTarifID,
    cVorwahl,
    cInfoText,
    cBundesweit,
    cAnbieterKurz,
    cKostenMin,
    cKostenAufbau,
    cDays,
    cVonH,
    cBisH,
    cTakt1,
    cTakt2,
};

} // namespace

// Tariffs in the order of the provider index (provider key, then tariff name without regard
// to case), each with its visible periods in the order of the period index. The seven weekday
// flags come as one bit mask (Monday = bit 0): one column read instead of seven per period.
QString TarifEngine::ListingSql(const TarifFilter& f)
{
    return QStringLiteral(
               "SELECT t.ID, t.Vorwahl, t.InfoText, t.Bundesweit, a.AnbieterKurz, "
               "e.KostenMin, e.KostenAufbau, "
               "(coalesce(e.Mo, 0) <> 0) | ((coalesce(e.Di, 0) <> 0) << 1) | ((coalesce(e.Mi, 0) <> 0) << 2) | "
               "((coalesce(e.Do, 0) <> 0) << 3) | ((coalesce(e.Fr, 0) <> 0) << 4) | ((coalesce(e.Sa, 0) <> 0) << 5) | "
               "((coalesce(e.So, 0) <> 0) << 6), e.VonH, e.BisH, "
               "e.Takt1, e.Takt2 "
               "FROM tarife.Tarife t "
               "JOIN anbieter.Anbieter a ON a.ID = t.AnbieterID "
               "JOIN tarifedt.Tarifedt e ON e.TarifID = t.ID AND %1 "
               "WHERE %2 "
               "AND (t.ValidFrom IS NULL OR t.ValidFrom = '' OR t.ValidFrom <= ?1) "
               "AND (t.ValidTo IS NULL OR t.ValidTo = '' OR t.ValidTo >= ?1) "
               // An empty scheme number counts as 0 on both sides; the first branch seeks the
               // scheme through the area-code index.
               "AND (coalesce(t.Bundesweit, 0) = 1 "
               "OR EXISTS (SELECT 1 FROM areacode.areacode c "
               "WHERE c.ShemeID = coalesce(t.AreaSheme, 0) AND coalesce(c.AreaCode, '') = ?2) "
               "OR (coalesce(t.AreaSheme, 0) = 0 AND EXISTS (SELECT 1 FROM areacode.areacode c "
               "WHERE c.ShemeID IS NULL AND coalesce(c.AreaCode, '') = ?2))) "
               "AND e.KostenMin IS NOT NULL "
               "ORDER BY t.AnbieterID, t.Bezeichnung COLLATE NOCASE, t.ID, e.TarifID, e.ID")
        .arg(f.tarifedtSql(), f.tarifeSql());
}

namespace {

bool flag(const SqliteStmt& st, int col)
{
    return st.int64(col) != 0; // an empty field reads as 0
}

QString floatText(const SqliteStmt& st, int col)
{
    return st.isNull(col) ? QString() : FloatFieldText(st.real(col));
}

bool onlyBlanks(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

} // namespace

TarifResult TarifEngine::ListTarifs(const TarifQuery& query, const QDate& today)
{
    TarifResult result = list(query, today, true);
    RankTarifs(result, query);
    return result;
}

TarifResult TarifEngine::ListCandidates(const TarifQuery& query, const QDate& today)
{
    return list(query, today, false);
}

TarifResult TarifEngine::list(const TarifQuery& query, const QDate& today, bool prefilter)
{
    TarifResult result;
    if (!m_db.tablesOpen())
        throw SqliteError(QStringLiteral("Die Tarif-Datenbank ist nicht geöffnet"));
    // The area-code table is needed by every listing, also when no regional tariff comes up.
    m_db.EnsureAreaCode();
    SqliteStmt& st = m_db.cachedStatement(ListingSql(BuildTarifFilters(query)));
    st.reset();
    st.bind(1, today.toString(Qt::ISODate));
    st.bind(2, query.CallerAreaCode);

    // Provider names and remarks repeat for every period of a tariff; share the texts.
    qint64 textsOf = -1; // the tariff whose shared texts are loaded
    QString vorwahl, anbieter, tarifId, marks;
    std::optional<QString> remark;
    while (st.step()) {
        const int vonH = static_cast<int>(st.int64(cVonH));
        const int bisH = static_cast<int>(st.int64(cBisH));
        const qint64 mask = st.int64(cDays);
        const WeekdayFlags days{(mask & 1) != 0,  (mask & 2) != 0,  (mask & 4) != 0, (mask & 8) != 0,
                                (mask & 16) != 0, (mask & 32) != 0, (mask & 64) != 0};
        const auto fastMatch = prefilter ? PeriodMatchesFields(vonH, bisH, days, query.Hour, query.DayRange)
                                         : std::optional<bool>(true);
        if (fastMatch && !*fastMatch)
            continue;
        const QString calcH = CalcH(vonH, bisH);
        const QString calcTage = CalcTage(days);
        QString vonBis = calcH.isEmpty() ? calcTage : calcH + u' ' + calcTage;
        if (!fastMatch && !PeriodMatches(vonBis, query.Hour, query.DayRange))
            continue;

        // The tariff's texts are read once, and only for tariffs that contribute a row.
        const qint64 id = st.int64(cTarifID);
        if (id != textsOf) {
            textsOf = id;
            vorwahl = st.text(cVorwahl);
            anbieter = st.text(cAnbieterKurz);
            tarifId = QString::number(id);
            marks = flag(st, cBundesweit) ? QString() : QStringLiteral("C");
            const QString info = st.text(cInfoText);
            remark = onlyBlanks(info) ? std::nullopt : std::optional<QString>(info + u' ');
        }
        TarifRow row;
        row.Vorwahl = vorwahl;
        row.Anbieter = anbieter;
        row.VonBis = std::move(vonBis);
        if (!st.isNull(cKostenAufbau))
            row.Einwahl = FixedText(st.real(cKostenAufbau), 2);
        // The price text sorts at or before "0" exactly for zero and negative prices.
        const double kostenMin = st.real(cKostenMin);
        row.Cent = kostenMin <= 0 ? QStringLiteral("0.00") : FixedText(kostenMin, 2);
        if (st.isNull(cTakt1))
            row.Takt = QStringLiteral("?/?");
        else if (st.isNull(cTakt2))
            row.Takt = floatText(st, cTakt1);
        else
            row.Takt = floatText(st, cTakt1) + u'/' + floatText(st, cTakt2);
        row.Marks = marks;
        row.TarifID = tarifId;
        row.Remark = remark;
        result.Rows.push_back(std::move(row));
    }
    st.reset();
    return result;
}
