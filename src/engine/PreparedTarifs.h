#pragma once
#include "engine/ListingRows.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"

#include <QDate>
#include <QHash>
#include <array>
#include <map>
#include <utility>
#include <vector>

class TariffDatabase;

// One data set read into memory for searching: every visible priced period of every tariff
// that can be listed at all, in listing order, with its finished row texts, and per tariff
// what the per-query filters look at. A search then asks SQLite only for the validity dates
// and the regional coverage, once per (day, caller's area code), with the listing's own terms.
//
// Invariant: search() gives exactly what ranking the SQL listing of the same query gives.
// Everything it keeps is a function of the tables, which do not change while they are open;
// the owner drops the object when the tables are closed or reopened.
class PreparedTarifs
{
public:
    // Reads the tables; database errors propagate.
    explicit PreparedTarifs(TariffDatabase& db);

    TarifResult search(TariffDatabase& db, const TarifQuery& query, const QDate& today);

    std::size_t periodCount() const { return m_periods.size(); }
    // Heap bytes held, texts shared between rows counted once.
    std::size_t memoryBytes() const;

private:
    enum TariffFlag : quint8 {
        kOrtsnetz = 1,
        kFern = 2,
        kMobil = 4,
        kNotPremium = 8, // passes the terms that leave out 0190 and 0900 prefixes
    };
    // Scanned for every search: kept small. Hour and day matches are learnt on first use per
    // (hour, day class): bit h of known[c] says whether bit h of match[c] holds the answer.
    struct Period
    {
        quint32 tariff;
        quint8 flags;
        std::array<quint32, 3> known{};
        std::array<quint32, 3> match{};
    };
    struct Tariff
    {
        qint64 rowid;
        long long tarifId; // the number ties are ordered by
    };
    struct Price
    {
        double key; // the sort key as the ranking reads it back from its text
        QString euro;
        QString sortKey;
    };

    bool matches(std::size_t period, int hour, int dayRange);
    bool matchesExactly(std::size_t period, int hour, int dayRange) const;
    const Price& price(std::size_t period, int durationIndex);
    const std::vector<quint8>& covered(TariffDatabase& db, const QString& today, const QString& areaCode);

    std::vector<Tariff> m_tariffs;
    QHash<qint64, quint32> m_tariffOfRowid;
    std::vector<Period> m_periods;
    std::vector<TarifRow> m_rows;        // per period, without Euro and SortKey
    std::vector<ListingPeriod> m_fields; // per period, the stored hours and days
    // Per duration preset: index into m_prices, or -1 while the period has not been priced.
    std::array<std::vector<qint32>, 6> m_priceOf;
    std::vector<Price> m_prices;
    // Per (today, caller's area code): per tariff whether it is valid and covered.
    std::map<std::pair<QString, QString>, std::vector<quint8>> m_covered;
};
