// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/PreparedTarifs.h"

#include "engine/FixedPoint.h"
#include "engine/RankTarifs.h"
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

// The day ranges the matching tells apart: working day, Sunday (weekend and holiday), none.
int dayClass(int dayRange)
{
    if (dayRange == 0)
        return 0;
    return dayRange == 1 || dayRange == 2 ? 1 : 2;
}

int presetIndex(int durationIndex)
{
    return durationIndex >= 0 && durationIndex <= 5 ? durationIndex : 0;
}

} // namespace

PreparedTarifs::PreparedTarifs(TariffDatabase& db) : m_texts{QString()}
{
    SqliteStmt st = db.db().prepare(preparedSql());
    ListingRowReader reader;
    while (st.step()) {
        const qint64 rowid = st.int64(cRowid);
        const ListingPeriod fields = ReadListingPeriod(st);
        // The row the SQL listing makes, taken apart into the tariff's and the period's texts.
        const TarifRow row = reader.row(st, ListingVonBis(fields));
        auto tariff = m_tariffOfRowid.constFind(rowid);
        if (tariff == m_tariffOfRowid.cend()) {
            tariff = m_tariffOfRowid.insert(rowid, static_cast<quint32>(m_tariffs.size()));
            // Ties are ordered by the number in TarifID, the text of this very number.
            m_tariffs.push_back({rowid, st.int64(cTarifID), textIndex(row.Vorwahl), textIndex(row.Anbieter),
                                 textIndex(row.Marks), textIndex(row.TarifID),
                                 row.Remark ? textIndex(*row.Remark) : 0});
        }
        Period p;
        p.tariff = *tariff;
        p.text = {textIndex(row.VonBis), textIndex(row.Einwahl), textIndex(row.Cent), textIndex(row.Takt)};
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
}

quint32 PreparedTarifs::textIndex(const QString& text)
{
    // The null text keeps its own index: a hash does not tell it from the empty one.
    if (text.isNull())
        return 0;
    const auto it = m_textIndexOf.constFind(text);
    if (it != m_textIndexOf.cend())
        return *it;
    const auto index = static_cast<quint32>(m_texts.size());
    m_texts.push_back(text);
    m_textIndexOf.insert(text, index);
    return index;
}

bool PreparedTarifs::matchesExactly(const Period& p, int hour, int dayRange) const
{
    // What the SQL listing's early check and the ranking together keep.
    const WeekdayFlags days{(p.days & 1) != 0,  (p.days & 2) != 0,  (p.days & 4) != 0, (p.days & 8) != 0,
                            (p.days & 16) != 0, (p.days & 32) != 0, (p.days & 64) != 0};
    if (PeriodMatchesFields(p.vonH, p.bisH, days, hour, dayRange) == std::optional<bool>(false))
        return false;
    return PeriodMatches(m_texts[p.text[kVonBis]], hour, dayRange);
}

bool PreparedTarifs::matches(Period& p, int hour, int dayRange)
{
    if (hour < 0 || hour > 23)
        return matchesExactly(p, hour, dayRange);
    const int c = dayClass(dayRange);
    const quint32 bit = quint32(1) << hour;
    if (!(p.known[c] & bit)) {
        p.known[c] |= bit;
        if (matchesExactly(p, hour, dayRange))
            p.match[c] |= bit;
    }
    return (p.match[c] & bit) != 0;
}

const PreparedTarifs::Price& PreparedTarifs::price(std::size_t i, int durationIndex)
{
    std::vector<qint32>& slots = m_priceOf[presetIndex(durationIndex)];
    if (slots.empty())
        slots.assign(m_periods.size(), -1);
    if (slots[i] < 0) {
        // The texts and the key exactly as the ranking makes them from the row's texts.
        const Period& p = m_periods[i];
        TarifRow row;
        row.Einwahl = m_texts[p.text[kEinwahl]];
        row.Cent = m_texts[p.text[kCent]];
        row.Takt = m_texts[p.text[kTakt]];
        QString euro = QStringLiteral("?.??");
        QString sortKey = QStringLiteral("99999");
        if (const auto cost = RowCost(row, DurationSeconds(durationIndex))) {
            euro = FixedText(*cost, 2);
            sortKey = FixedText(*cost, 9);
        }
        slots[i] = static_cast<qint32>(m_prices.size());
        m_prices.push_back({ReadDouble(sortKey).value_or(0.0), textIndex(euro), textIndex(sortKey)});
    }
    return m_prices[static_cast<std::size_t>(slots[i])];
}

const std::vector<quint8>& PreparedTarifs::covered(TariffDatabase& db, const QString& today,
                                                   const QString& areaCode)
{
    const auto key = std::make_pair(today, areaCode);
    auto it = m_covered.find(key);
    if (it != m_covered.end())
        return it->second;
    // A day and an area code are asked for many times in a row; a few entries suffice, and
    // starting afresh keeps a service asked for many area codes bounded.
    if (m_covered.size() >= 16)
        m_covered.clear();
    std::vector<quint8> ok(m_tariffs.size(), 0);
    SqliteStmt& st = db.cachedStatement(
        QStringLiteral("SELECT t.rowid FROM tarife.Tarife t WHERE %1").arg(ListingValiditySql()));
    st.reset();
    st.bind(1, today);
    st.bind(2, areaCode);
    while (st.step()) {
        const auto t = m_tariffOfRowid.constFind(st.int64(0));
        if (t != m_tariffOfRowid.cend())
            ok[*t] = 1;
    }
    st.reset();
    return m_covered.emplace(key, std::move(ok)).first->second;
}

TarifResult PreparedTarifs::search(TariffDatabase& db, const TarifQuery& query, const QDate& today)
{
    TarifResult result;
    const std::vector<quint8>& ok = covered(db, today.toString(Qt::ISODate), query.CallerAreaCode);
    const quint8 target = query.Target == 0   ? kOrtsnetz
                          : query.Target == 1 ? kFern
                          : query.Target == 2 ? kMobil
                                              : 0;
    const quint8 need = target | (query.Exclude0190 ? kNotPremium : 0);

    struct Key
    {
        double sortKey;
        long long tarifId;
        std::size_t period; // listing order, which the ranking's stable sort keeps for ties
        const Price* price;
    };
    std::vector<Key> keys;
    for (std::size_t i = 0; i < m_periods.size(); ++i) {
        Period& p = m_periods[i];
        if ((p.flags & need) != need || !ok[p.tariff] || !matches(p, query.Hour, query.DayRange))
            continue;
        keys.push_back({0.0, m_tariffs[p.tariff].tarifId, i, nullptr});
    }
    // Pricing may grow m_prices: the pointers are taken once all are in.
    for (Key& k : keys)
        price(k.period, query.DurationIndex);
    for (Key& k : keys) {
        k.price = &m_prices[static_cast<std::size_t>(m_priceOf[presetIndex(query.DurationIndex)][k.period])];
        k.sortKey = k.price->key;
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        if (a.tarifId != b.tarifId)
            return a.tarifId < b.tarifId;
        return a.period < b.period;
    });
    result.Rows.resize(keys.size());
    for (std::size_t r = 0; r < keys.size(); ++r) {
        const Period& p = m_periods[keys[r].period];
        const Tariff& t = m_tariffs[p.tariff];
        TarifRow& row = result.Rows[r];
        row.Vorwahl = m_texts[t.vorwahl];
        row.Anbieter = m_texts[t.anbieter];
        row.VonBis = m_texts[p.text[kVonBis]];
        row.Einwahl = m_texts[p.text[kEinwahl]];
        row.Cent = m_texts[p.text[kCent]];
        row.Takt = m_texts[p.text[kTakt]];
        row.Euro = m_texts[keys[r].price->euro];
        row.Marks = m_texts[t.marks];
        row.SortKey = m_texts[keys[r].price->sortKey];
        row.TarifID = m_texts[t.tarifIdText];
        if (t.remark != 0)
            row.Remark = m_texts[t.remark];
    }
    PickComparison(result);
    return result;
}

std::size_t PreparedTarifs::memoryBytes() const
{
    std::size_t bytes = m_tariffs.capacity() * sizeof(Tariff) + m_periods.capacity() * sizeof(Period) +
                        m_texts.capacity() * sizeof(QString) + m_prices.capacity() * sizeof(Price);
    // A hash node holds the key, the value and a little bookkeeping.
    bytes += static_cast<std::size_t>(m_tariffOfRowid.capacity()) * (sizeof(qint64) + sizeof(quint32) + 8);
    bytes += static_cast<std::size_t>(m_textIndexOf.capacity()) * (sizeof(QString) + sizeof(quint32) + 8);
    for (const auto& slots : m_priceOf)
        bytes += slots.capacity() * sizeof(qint32);
    for (const auto& [key, ok] : m_covered)
        bytes += ok.capacity() + 64 + static_cast<std::size_t>(key.first.size() + key.second.size()) * 2;
    for (const QString& s : m_texts)
        bytes += s.isEmpty() ? 0 : 16 + static_cast<std::size_t>(s.capacity() + 1) * sizeof(QChar);
    return bytes;
}
