// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ListingRows.h"

#include "engine/FixedPoint.h"

QString ListingColumnsSql()
{
    // The seven weekday flags come as one bit mask (Monday = bit 0): one column read instead of
    // seven per period.
    return QStringLiteral(
        "t.ID, t.Vorwahl, t.InfoText, t.Bundesweit, a.AnbieterKurz, "
        "e.KostenMin, e.KostenAufbau, "
        "(coalesce(e.Mo, 0) <> 0) | ((coalesce(e.Di, 0) <> 0) << 1) | ((coalesce(e.Mi, 0) <> 0) << 2) | "
        "((coalesce(e.Do, 0) <> 0) << 3) | ((coalesce(e.Fr, 0) <> 0) << 4) | ((coalesce(e.Sa, 0) <> 0) << 5) "
        "| "
        "((coalesce(e.So, 0) <> 0) << 6), e.VonH, e.BisH, "
        "e.Takt1, e.Takt2");
}

// periodTerms is pasted into the ON clause as it stands, so it must be a complete SQL condition on
// e; the join gives one result row per period of each tariff that has a provider.
QString ListingJoinSql(const QString& periodTerms)
{
    return QStringLiteral("FROM tarife.Tarife t "
                          "JOIN anbieter.Anbieter a ON a.ID = t.AnbieterID "
                          "JOIN tarifedt.Tarifedt e ON e.TarifID = t.ID AND %1")
        .arg(periodTerms);
}

// ?1 appears in both date tests, so one bound value checks both ends; a NULL or empty date leaves
// that end open. A tariff passes when it is nationwide or its scheme lists the caller's area code.
QString ListingValiditySql()
{
    return QStringLiteral("(t.ValidFrom IS NULL OR t.ValidFrom = '' OR t.ValidFrom <= ?1) "
                          "AND (t.ValidTo IS NULL OR t.ValidTo = '' OR t.ValidTo >= ?1) "
                          // An empty scheme number counts as 0 on both sides; the first branch seeks the
                          // scheme through the area-code index.
                          "AND (coalesce(t.Bundesweit, 0) = 1 "
                          "OR EXISTS (SELECT 1 FROM areacode.areacode c "
                          "WHERE c.ShemeID = coalesce(t.AreaSheme, 0) AND coalesce(c.AreaCode, '') = ?2) "
                          "OR (coalesce(t.AreaSheme, 0) = 0 AND EXISTS (SELECT 1 FROM areacode.areacode c "
                          "WHERE c.ShemeID IS NULL AND coalesce(c.AreaCode, '') = ?2)))");
}

// Sorting by t.ID before e.ID keeps all periods of one tariff in adjacent rows, which
// ListingRowReader::row relies on to read the tariff's texts once.
QString ListingOrderSql()
{
    return QStringLiteral("ORDER BY t.AnbieterID, t.Bezeichnung COLLATE NOCASE, t.ID, e.TarifID, e.ID");
}

ListingPeriod ReadListingPeriod(const SqliteStmt& st)
{
    ListingPeriod p;
    p.vonH = static_cast<int>(st.int64(cVonH));
    p.bisH = static_cast<int>(st.int64(cBisH));
    const qint64 mask = st.int64(cDays);
    // Unpacks the mask that ListingColumnsSql builds, with bit 0 as Monday: a mask of 31 (bits 0
    // to 4) sets Monday to Friday and leaves Saturday and Sunday clear.
    p.days = WeekdayFlags{(mask & 1) != 0,  (mask & 2) != 0,  (mask & 4) != 0, (mask & 8) != 0,
                          (mask & 16) != 0, (mask & 32) != 0, (mask & 64) != 0};
    return p;
}

QString ListingVonBis(const ListingPeriod& p)
{
    const QString calcH = CalcH(p.vonH, p.bisH);
    const QString calcTage = CalcTage(p.days);
    // With no hours text, only the days text is returned, so there is no leading blank.
    return calcH.isEmpty() ? calcTage : calcH + u' ' + calcTage;
}

namespace {

bool flag(const SqliteStmt& st, int col)
{
    return st.int64(col) != 0; // an empty field reads as 0
}

QString floatText(const SqliteStmt& st, int col)
{
    // A NULL field gives a null QString rather than a formatted number.
    return st.isNull(col) ? QString() : FloatFieldText(st.real(col));
}

bool onlyBlanks(const QString& s)
{
    // Any character up to 0x20, control characters included, counts as blank; an empty string is
    // all blanks.
    for (QChar c : s) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

} // namespace

QString ListingRate(const SqliteStmt& st)
{
    const double kostenMin = st.real(cKostenMin);
    return kostenMin <= 0 ? QStringLiteral("0") : FloatFieldText(kostenMin);
}

TarifRow ListingRowReader::row(const SqliteStmt& st, QString vonBis)
{
    const qint64 id = st.int64(cTarifID);
    // m_textsOf starts at -1, so the first row loads the texts unless its ID is -1; later rows of
    // the same tariff reuse them.
    if (id != m_textsOf) {
        m_textsOf = id;
        m_vorwahl = st.text(cVorwahl);
        m_anbieter = st.text(cAnbieterKurz);
        m_tarifId = QString::number(id);
        // Tariffs that are not nationwide get the mark "C"; nationwide ones get an empty mark.
        m_marks = flag(st, cBundesweit) ? QString() : QStringLiteral("C");
        const QString info = st.text(cInfoText);
        // A remark keeps its text with one blank appended; a blank-only text gives no remark at
        // all.
        m_remark = onlyBlanks(info) ? std::nullopt : std::optional<QString>(info + u' ');
    }
    TarifRow row;
    row.Vorwahl = m_vorwahl;
    row.Anbieter = m_anbieter;
    row.VonBis = std::move(vonBis);
    if (!st.isNull(cKostenAufbau))
        row.Einwahl = FixedText(st.real(cKostenAufbau), 2);
    // The price text sorts at or before "0" exactly for zero and negative prices.
    const double kostenMin = st.real(cKostenMin);
    row.Cent = kostenMin <= 0 ? QStringLiteral("0.00") : FixedText(kostenMin, 2);
    // Takt2 is only looked at when Takt1 is present, so a NULL Takt1 gives "?/?" whatever Takt2
    // holds.
    if (st.isNull(cTakt1))
        row.Takt = QStringLiteral("?/?");
    else if (st.isNull(cTakt2))
        row.Takt = floatText(st, cTakt1);
    else
        row.Takt = floatText(st, cTakt1) + u'/' + floatText(st, cTakt2);
    row.Marks = m_marks;
    row.TarifID = m_tarifId;
    row.Remark = m_remark;
    return row;
}
