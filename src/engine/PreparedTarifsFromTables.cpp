// SPDX-License-Identifier: GPL-3.0-or-later
// PreparedTarifs read from the open tables. Kept apart from the search and from save() and
// load(), so that a program that only reads a prepared data set back links no SQLite.
#include "engine/ListingRows.h"
#include "engine/PreparedTarifs.h"
#include "engine/TarifEngine.h"
#include "engine/TarifFilter.h"
#include "tariffdb/TariffDatabase.h"

#include <algorithm>

namespace {

// Periods of every tariff that some query can list, with the per-query terms as columns
// (after the listing's twelve): the tariff's rowid, its three target terms and its premium
// terms, each as SQL evaluates it in a listing.
QString preparedSql()
{
    TarifQuery anyTarget;
    anyTarget.Target = -1;
    const TarifFilter base = BuildTarifFilters(anyTarget);
    return QStringLiteral(
               "SELECT %1, t.rowid, (%2), (%3), (%4), (%5) %6 WHERE %7 AND e.KostenMin IS NOT NULL %8")
        .arg(ListingColumnsSql(), TargetTerm(0), TargetTerm(1), TargetTerm(2),
             Exclude0190Terms().join(QStringLiteral(" and ")), ListingJoinSql(base.tarifedtSql()),
             base.tarifeSql(), ListingOrderSql());
}

enum ExtraColumn { cRowid = kListingColumns, cOrtsnetz, cFern, cMobil, cNotPremium };

} // namespace

PreparedTarifs::PreparedTarifs(TariffDatabase& db) : m_texts{QString()}
{
    QHash<qint64, quint32> tariffOfRowid;
    // Every text once: the tariffs' and periods' texts repeat a lot.
    QHash<QString, quint32> textIndexOf;
    const auto text = [&](const QString& s) { return textIndex(textIndexOf, s); };
    SqliteStmt st = db.db().prepare(preparedSql());
    ListingRowReader reader;
    while (st.step()) {
        const qint64 rowid = st.int64(cRowid);
        const ListingPeriod fields = ReadListingPeriod(st);
        // The row the SQL listing makes, taken apart into the tariff's and the period's texts.
        const TarifRow row = reader.row(st, ListingVonBis(fields));
        auto tariff = tariffOfRowid.constFind(rowid);
        if (tariff == tariffOfRowid.cend()) {
            tariff = tariffOfRowid.insert(rowid, static_cast<quint32>(m_tariffs.size()));
            // Ties are ordered by the number in TarifID, the text of this very number.
            Tariff t{};
            t.tarifId = st.int64(cTarifID);
            t.vorwahl = text(row.Vorwahl);
            t.anbieter = text(row.Anbieter);
            t.marks = text(row.Marks);
            t.tarifIdText = text(row.TarifID);
            t.remark = row.Remark ? text(*row.Remark) : 0;
            m_tariffs.push_back(std::move(t));
        }
        Period p;
        p.tariff = *tariff;
        p.text = {text(row.VonBis), text(row.Einwahl), text(row.Cent), text(row.Takt), text(ListingRate(st))};
        p.vonH = fields.vonH;
        p.bisH = fields.bisH;
        const WeekdayFlags& d = fields.days;
        p.days = static_cast<quint8>(d.mo | d.di << 1 | d.mi << 2 | d.dox << 3 | d.fr << 4 | d.sa << 5 |
                                     d.so << 6);
        p.flags = static_cast<quint8>(
            (st.int64(cOrtsnetz) != 0 ? kOrtsnetz : 0) | (st.int64(cFern) != 0 ? kFern : 0) |
            (st.int64(cMobil) != 0 ? kMobil : 0) | (st.int64(cNotPremium) != 0 ? kNotPremium : 0));
        m_periods.push_back(p);
    }
    m_tariffs.shrink_to_fit();
    m_periods.shrink_to_fit();
    readCoverage(db, tariffOfRowid);
    if (db.hasDestinations())
        readDestinations(db, tariffOfRowid);
}

void PreparedTarifs::readDestinations(TariffDatabase& db, const QHash<qint64, quint32>& tariffOfRowid)
{
    SqliteStmt names = db.db().prepare(
        QStringLiteral("SELECT Ziel, Name FROM ziele.Ziele WHERE length(Ziel) > 0 ORDER BY rowid"));
    while (names.step()) {
        // A Ziel listed twice (only a repaired table can hold one): its first name, as the
        // listing by SQL finds it.
        const QString ziel = names.text(0);
        if (!m_zielNames.contains(ziel))
            m_zielNames.insert(ziel, names.text(1));
    }
    // The listing compares the Ziel of TarifZiele with the digits, whether Ziele names it or not.
    SqliteStmt links = db.db().prepare(QStringLiteral(
        "SELECT TarifID, Ziel FROM tarifziele.TarifZiele WHERE length(Ziel) > 0 ORDER BY rowid"));
    while (links.step()) {
        const auto it = tariffOfRowid.constFind(links.int64(0));
        if (it == tariffOfRowid.cend() || links.isNull(0))
            continue;
        m_zielTariffs[links.text(1)].push_back(*it);
    }
    for (auto& tariffs : m_zielTariffs) {
        std::sort(tariffs.begin(), tariffs.end());
        tariffs.erase(std::unique(tariffs.begin(), tariffs.end()), tariffs.end());
        tariffs.shrink_to_fit();
    }
}

void PreparedTarifs::readCoverage(TariffDatabase& db, const QHash<qint64, quint32>& tariffOfRowid)
{
    // The validity terms and the nationwide term of the listing, taken apart per tariff. The
    // dates are told apart as SQL compares a TEXT column with the day bound as text.
    SqliteStmt st = db.db().prepare(QStringLiteral(
        "SELECT t.rowid, coalesce(t.Bundesweit, 0) = 1, "
        "t.ValidFrom IS NULL OR t.ValidFrom = '', typeof(t.ValidFrom), t.ValidFrom, "
        "t.ValidTo IS NULL OR t.ValidTo = '', typeof(t.ValidTo), t.ValidTo FROM tarife.Tarife t"));
    const auto kindOf = [&st](int openCol, int typeCol) {
        if (st.int64(openCol) != 0)
            return kOpenDate;
        const QString type = st.text(typeCol);
        if (type == u"text")
            return kTextDate;
        return type == u"blob" ? kBlobDate : kNumberDate;
    };
    const auto bytesOf = [&st](int col) {
        const void* data = sqlite3_column_blob(st.handle(), col);
        return QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(st.handle(), col));
    };
    while (st.step()) {
        const auto it = tariffOfRowid.constFind(st.int64(0));
        if (it == tariffOfRowid.cend())
            continue;
        Tariff& t = m_tariffs[*it];
        t.nationwide = st.int64(1) != 0;
        t.fromKind = kindOf(2, 3);
        t.toKind = kindOf(5, 6);
        if (t.fromKind == kTextDate)
            t.validFrom = bytesOf(4);
        if (t.toKind == kTextDate)
            t.validTo = bytesOf(7);
    }
    // The listing's two area-code terms with the scheme conditions joined instead of sought:
    // what is left per pair is the equality of the area code with the caller's, which holds
    // only between two texts.
    SqliteStmt codes = db.db().prepare(QStringLiteral(
        "SELECT t.rowid, coalesce(c.AreaCode, '') FROM tarife.Tarife t JOIN areacode.areacode c "
        "ON c.ShemeID = coalesce(t.AreaSheme, 0) OR (coalesce(t.AreaSheme, 0) = 0 AND c.ShemeID IS NULL) "
        "WHERE NOT (coalesce(t.Bundesweit, 0) = 1) AND typeof(coalesce(c.AreaCode, '')) = 'text'"));
    while (codes.step()) {
        const auto it = tariffOfRowid.constFind(codes.int64(0));
        if (it == tariffOfRowid.cend())
            continue;
        std::vector<quint32>& tariffs = m_regional[codes.text(1)];
        if (tariffs.empty() || tariffs.back() != *it)
            tariffs.push_back(*it);
    }
    for (auto& tariffs : m_regional) {
        std::sort(tariffs.begin(), tariffs.end());
        tariffs.erase(std::unique(tariffs.begin(), tariffs.end()), tariffs.end());
        tariffs.shrink_to_fit();
    }
}
