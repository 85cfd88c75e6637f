// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/TarifFilter.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "tariffdb/Sqlite.h"

#include <QDate>
#include <memory>
#include <optional>
#include <vector>

class TariffDatabase;
class PreparedTarifs;

// Answers tariff searches from the open tariff database. The tables only change by an
// installation, which closes and reopens them: from the second search of a data set on, the
// engine answers from the data set prepared in memory (see PreparedTarifs), and prepares it
// anew when the database's generation has moved on. The answers are those of the SQL listing,
// whose prepared statements (one per distinct filter) the database keeps until its tables close.
class TarifEngine
{
public:
    explicit TarifEngine(TariffDatabase& db);
    ~TarifEngine();

    // Lists the candidates for the query and ranks them. A database error (tables closed, the
    // area-code table missing or damaged) propagates; the caller keeps an empty result.
    TarifResult ListTarifs(const TarifQuery& query, const QDate& today = QDate::currentDate());

    // The same answer, listed by SQL and ranked from the texts each time: the reference the
    // prepared search is held to. It answers the start-period part only: no whole-call price.
    TarifResult ListTarifsBySql(const TarifQuery& query, const QDate& today = QDate::currentDate());

    // Abroad: the destination of the international digits given, the longest Ziel that begins
    // them with its name; nullopt when none does or the data set has no destinations.
    std::optional<Destination> FindDestination(const QString& digits);
    // Every destination of the data set in the order of its Ziel with its name, offers not
    // counted: read from the table without preparing the data set (the window's selector).
    std::vector<Destination> DestinationNames();
    // Every destination of the data set in the order of its Ziel, with the number of dial
    // prefixes that serve it on the day asked (the query's caller area code and premium terms).
    std::vector<Destination> ListDestinations(const TarifQuery& query,
                                              const QDate& today = QDate::currentDate());

    // Prepares the current data set now instead of at its second search.
    void Prepare();
    bool isPrepared() const;
    // Heap bytes held by the prepared data set (0 when none is prepared for the open tables).
    std::size_t PreparedBytes() const;

    // The candidate rows in listing order, before ranking: every visible priced period of
    // every tariff that passes the filters, its validity dates, its provider and area scheme.
    TarifResult ListCandidates(const TarifQuery& query, const QDate& today = QDate::currentDate());

    // The statement behind a listing: the joined tariff, provider and period rows. Public so a
    // benchmark can time a bare scan of the very same rows.
    static QString ListingSql(const TarifFilter& filter);

private:
    void checkOpen();
    TarifResult listBySql(const TarifQuery& query, const QDate& today);
    // prefilter skips periods the ranking would drop anyway for the query's hour and day range.
    TarifResult list(const TarifQuery& query, const QDate& today, bool prefilter);

    TariffDatabase& m_db;
    std::unique_ptr<PreparedTarifs> m_prepared;
    int m_preparedFor = -1; // the database generation m_prepared and m_listingsBySql belong to
    int m_listingsBySql = 0;
};
