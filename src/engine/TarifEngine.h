#pragma once
#include "engine/TarifFilter.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "tariffdb/Sqlite.h"

#include <QDate>

class TariffDatabase;

// Answers tariff searches from the open tariff database, through prepared statements (one per
// distinct filter) that the database keeps until its tables close.
class TarifEngine
{
public:
    explicit TarifEngine(TariffDatabase& db) : m_db(db) {}

    // Lists the candidates for the query and ranks them. A database error (tables closed, the
    // area-code table missing or damaged) propagates; the caller keeps an empty result.
    TarifResult ListTarifs(const TarifQuery& query, const QDate& today = QDate::currentDate());

    // The candidate rows in listing order, before ranking: every visible priced period of
    // every tariff that passes the filters, its validity dates, its provider and area scheme.
    TarifResult ListCandidates(const TarifQuery& query, const QDate& today = QDate::currentDate());

    // The statement behind a listing: the joined tariff, provider and period rows. Public so a
    // benchmark can time a bare scan of the very same rows.
    static QString ListingSql(const TarifFilter& filter);

private:
    // prefilter skips periods the ranking would drop anyway for the query's hour and day range.
    TarifResult list(const TarifQuery& query, const QDate& today, bool prefilter);

    TariffDatabase& m_db;
};
