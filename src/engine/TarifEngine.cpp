// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TarifEngine.h"

#include "engine/ListingRows.h"
#include "engine/PreparedTarifs.h"
#include "engine/RankTarifs.h"
#include "tariffdb/TariffDatabase.h"

#include <QHash>
#include <algorithm>

TarifEngine::TarifEngine(TariffDatabase& db) : m_db(db) {}

TarifEngine::~TarifEngine() = default;

// Tariffs in the order of the provider index (provider key, then tariff name without regard
// to case), each with its visible periods in the order of the period index.
QString TarifEngine::ListingSql(const TarifFilter& f)
{
    const QString columns = f.ExtraColumns.isEmpty()
                                ? ListingColumnsSql()
                                : ListingColumnsSql() + QStringLiteral(", ") + f.ExtraColumns;
    return QStringLiteral("SELECT %1 %2 WHERE %3 AND %4 AND e.KostenMin IS NOT NULL %5")
        .arg(columns, ListingJoinSql(f.tarifedtSql()), f.tarifeSql(), ListingValiditySql(),
             ListingOrderSql());
}

TarifResult TarifEngine::ListTarifs(const TarifQuery& query, const QDate& today)
{
    checkOpen();
    if (query.Target == kTargetAbroad && !m_db.hasDestinations())
        return {};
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
    if (query.Target == kTargetAbroad && !m_db.hasDestinations())
        return {};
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
    if (query.Target == kTargetAbroad && !m_db.hasDestinations())
        return {};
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
    const bool abroad = query.Target == kTargetAbroad;
    if (abroad)
        st.bind(3, query.Destination);

    // Abroad, per dial prefix only the tariffs of its longest Ziel that begins the destination
    // serve the call: the longest per prefix over every listed period (whatever the hour), and
    // per row kept the length its tariff reached.
    QHash<QString, qint64> longestOf;
    std::vector<qint64> lengthOf;
    ListingRowReader reader;
    while (st.step()) {
        if (abroad) {
            qint64& longest = longestOf[st.text(cVorwahl)];
            longest = std::max(longest, st.int64(kListingColumns));
        }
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
        if (abroad)
            lengthOf.push_back(st.int64(kListingColumns));
    }
    st.reset();
    if (abroad) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < result.Rows.size(); ++i) {
            if (lengthOf[i] == longestOf.value(result.Rows[i].Vorwahl))
                result.Rows[kept++] = std::move(result.Rows[i]);
        }
        result.Rows.resize(kept);
    }
    return result;
}

std::optional<Destination> TarifEngine::FindDestination(const QString& digits)
{
    checkOpen();
    if (!m_db.hasDestinations() || digits.isEmpty())
        return std::nullopt;
    if (isPrepared())
        return m_prepared->findDestination(digits);
    SqliteStmt& st = m_db.cachedStatement(
        QStringLiteral("SELECT Ziel, Name FROM ziele.Ziele WHERE length(Ziel) > 0 AND "
                       "substr(?1, 1, length(Ziel)) = Ziel ORDER BY length(Ziel) DESC LIMIT 1"));
    st.reset();
    st.bind(1, digits);
    std::optional<Destination> found;
    if (st.step())
        found = Destination{st.text(0), st.text(1), 0};
    st.reset();
    return found;
}

std::vector<Destination> TarifEngine::DestinationNames()
{
    std::vector<Destination> out;
    if (!m_db.tablesOpen() || !m_db.hasDestinations())
        return out;
    SqliteStmt& st = m_db.cachedStatement(
        QStringLiteral("SELECT Ziel, Name FROM ziele.Ziele WHERE length(Ziel) > 0 ORDER BY Ziel, rowid"));
    st.reset();
    while (st.step()) {
        // A Ziel listed twice (only a repaired table can hold one) keeps its first name, as the
        // prepared data set does.
        QString ziel = st.text(0);
        if (out.empty() || out.back().Ziel != ziel)
            out.push_back(Destination{std::move(ziel), st.text(1), 0});
    }
    st.reset();
    return out;
}

std::vector<Destination> TarifEngine::ListDestinations(const TarifQuery& query, const QDate& today)
{
    checkOpen();
    if (!m_db.hasDestinations())
        return {};
    Prepare();
    return m_prepared->destinations(query, today);
}
