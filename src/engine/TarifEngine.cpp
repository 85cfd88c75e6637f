// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifEngine.h"

#include "engine/ListingRows.h"
#include "engine/PreparedTarifs.h"
#include "engine/RankTarifs.h"
#include "tariffdb/TariffDatabase.h"

TarifEngine::TarifEngine(TariffDatabase& db) : m_db(db) {}

TarifEngine::~TarifEngine() = default;

// Tariffs in the order of the provider index (provider key, then tariff name without regard
// to case), each with its visible periods in the order of the period index.
QString TarifEngine::ListingSql(const TarifFilter& f)
{
    return QStringLiteral("SELECT %1 %2 WHERE %3 AND %4 AND e.KostenMin IS NOT NULL %5")
        .arg(ListingColumnsSql(), ListingJoinSql(f.tarifedtSql()), f.tarifeSql(), ListingValiditySql(),
             ListingOrderSql());
}

TarifResult TarifEngine::ListTarifs(const TarifQuery& query, const QDate& today)
{
    checkOpen();
    if (m_preparedFor != m_db.generation()) {
        // Another data set (or none): what was prepared for the old one is of no use.
        m_prepared.reset();
        m_preparedFor = m_db.generation();
        m_listingsBySql = 0;
    }
    // A process that asks one question never pays for preparing the data set; the second
    // question of a data set prepares it. The whole-call price needs every period of a tariff,
    // which only the prepared data set holds.
    if (!m_prepared && query.StartSecond < 0 && m_listingsBySql++ == 0)
        return listBySql(query, today);
    if (!m_prepared)
        m_prepared = std::make_unique<PreparedTarifs>(m_db);
    return m_prepared->search(query, today);
}

TarifResult TarifEngine::ListTarifsBySql(const TarifQuery& query, const QDate& today)
{
    checkOpen();
    return listBySql(query, today);
}

void TarifEngine::Prepare()
{
    checkOpen();
    if (m_prepared && m_preparedFor == m_db.generation())
        return;
    m_prepared.reset();
    m_preparedFor = m_db.generation();
    m_prepared = std::make_unique<PreparedTarifs>(m_db);
}

bool TarifEngine::isPrepared() const
{
    return m_prepared && m_preparedFor == m_db.generation();
}

std::size_t TarifEngine::PreparedBytes() const
{
    return isPrepared() ? m_prepared->memoryBytes() : 0;
}

TarifResult TarifEngine::ListCandidates(const TarifQuery& query, const QDate& today)
{
    checkOpen();
    return list(query, today, false);
}

void TarifEngine::checkOpen()
{
    if (!m_db.tablesOpen())
        throw SqliteError(QStringLiteral("Die Tarif-Datenbank ist nicht geöffnet"));
    // The area-code table is needed by every listing, also when no regional tariff comes up.
    m_db.EnsureAreaCode();
}

TarifResult TarifEngine::listBySql(const TarifQuery& query, const QDate& today)
{
    TarifResult result = list(query, today, true);
    RankTarifs(result, query);
    return result;
}

TarifResult TarifEngine::list(const TarifQuery& query, const QDate& today, bool prefilter)
{
    TarifResult result;
    SqliteStmt& st = m_db.cachedStatement(ListingSql(BuildTarifFilters(query)));
    st.reset();
    st.bind(1, today.toString(Qt::ISODate));
    st.bind(2, query.CallerAreaCode);

    ListingRowReader reader;
    while (st.step()) {
        const ListingPeriod period = ReadListingPeriod(st);
        const auto fastMatch =
            prefilter ? PeriodMatchesFields(period.vonH, period.bisH, period.days, query.Hour, query.DayRange)
                      : std::optional<bool>(true);
        if (fastMatch && !*fastMatch)
            continue;
        QString vonBis = ListingVonBis(period);
        if (!fastMatch && !PeriodMatches(vonBis, query.Hour, query.DayRange))
            continue;
        result.Rows.push_back(reader.row(st, std::move(vonBis)));
    }
    st.reset();
    return result;
}
