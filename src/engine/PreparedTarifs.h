// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/ListingRows.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"
#include "engine/WholeCall.h"

#include <QDate>
#include <QHash>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TariffDatabase;

// One data set read into memory for searching: every visible priced period of every tariff
// that can be listed at all, in listing order, with its finished row texts, and per tariff
// what the per-query filters look at: the target and premium terms, the validity dates and the
// area codes it covers, each as the listing's SQL evaluates them. A search needs no database.
//
// Invariant: search() gives exactly what ranking the SQL listing of the same query gives.
// Everything it keeps is a function of the tables, which do not change while they are open;
// the owner drops the object when the tables are closed or reopened. save() and load() carry
// the prepared data set into another process of the same program unchanged.
class PreparedTarifs
{
public:
    // Reads the tables; database errors propagate.
    explicit PreparedTarifs(TariffDatabase& db);

    TarifResult search(const TarifQuery& query, const QDate& today);
    // Abroad: the longest Ziel that begins the digits, with its name.
    std::optional<Destination> findDestination(const QString& digits) const;
    // Every Ziel with its name and the number of dial prefixes serving it.
    std::vector<Destination> destinations(const TarifQuery& query, const QDate& today);

    // The prepared data set as bytes, and back: load() gives nullptr for bytes that are not
    // whole and unchanged output of save() of this format.
    QByteArray save() const;
    static std::unique_ptr<PreparedTarifs> load(const QByteArray& bytes);

    std::size_t periodCount() const { return m_periods.size(); }
    // Heap bytes held, texts shared between rows counted once.
    std::size_t memoryBytes() const;

private:
    PreparedTarifs() = default;

    enum TariffFlag : quint8 {
        kOrtsnetz = 1,
        kFern = 2,
        kMobil = 4,
        kNotPremium = 8, // passes the terms that leave out 0190 and 0900 prefixes
    };
    // Scanned for every search: kept small, its texts held once in m_texts. Hour and day
    // matches are learnt on first use per (hour, day class): bit h of known[c] says whether bit h
    // of match[c] holds the answer.
    struct Period
    {
        quint32 tariff;
        std::array<quint32, 5> text; // VonBis, Einwahl, Cent, Takt, Rate
        std::array<quint32, 3> known{};
        std::array<quint32, 3> match{};
        qint32 vonH;
        qint32 bisH;
        quint8 days; // the weekday flags, Monday = bit 0
        quint8 flags;
    };
    // Rate is the price per minute unrounded (Cent shows it with 2 decimals): the whole-call
    // price charges every period at it.
    enum PeriodText { kVonBis, kEinwahl, kCent, kTakt, kRate };
    // How a validity date compares with the day asked, which SQL binds as text: a null or
    // empty date lets every day pass, a number sorts before and a blob after every text, and a
    // text compares byte for byte.
    enum DateKind : quint8 { kOpenDate, kNumberDate, kTextDate, kBlobDate };
    struct Tariff
    {
        long long tarifId; // the number ties are ordered by
        // Indexes into m_texts; remark 0 is no remark (a remark is never the null text).
        quint32 vorwahl;
        quint32 anbieter;
        quint32 marks;
        quint32 tarifIdText;
        quint32 remark;
        bool nationwide; // covers every area code
        DateKind fromKind;
        DateKind toKind;
        QByteArray validFrom; // UTF-8, as SQL compares it
        QByteArray validTo;
    };
    struct Price
    {
        double key; // the sort key as the ranking reads it back from its text
        quint32 euro;
        quint32 sortKey;
    };

    // The index of text in m_texts, which it joins when indexOf does not know it yet.
    quint32 textIndex(QHash<QString, quint32>& indexOf, const QString& text);
    bool matches(Period& p, int hour, int dayRange);
    bool matchesExactly(const Period& p, int hour, int dayRange) const;
    const Price& price(std::size_t period, int durationIndex);
    // The price for a length that is no preset, its texts appended to texts: made for one search
    // only, so that a service asked for many lengths does not grow the prepared data set.
    Price priceFor(std::size_t period, int seconds, std::vector<QString>& texts) const;
    // The periods of every tariff, for the whole-call price: m_periodList[m_periodsFrom[t] ..
    // m_periodsFrom[t + 1]) are tariff t's, in listing order. Made from m_periods.
    void indexTariffPeriods();
    std::optional<Extended> wholeCallCent(std::size_t period, const TarifQuery& query, const QDate& today);
    const UnitPriceIn<Extended>* unitPrice(std::size_t period);
    void readCoverage(TariffDatabase& db, const QHash<qint64, quint32>& tariffOfRowid);
    bool validOn(const Tariff& t, const QByteArray& day) const;
    const std::vector<quint8>& covered(const QString& today, const QString& areaCode);
    void readDestinations(TariffDatabase& db, const QHash<qint64, quint32>& tariffOfRowid);
    // Per tariff whether it serves a call to the digits: among the tariffs ok, per dial prefix
    // those of its longest Ziel that begins them.
    std::vector<quint8> served(const QString& digits, const std::vector<quint8>& ok) const;

    std::vector<Tariff> m_tariffs;
    // Per area code (as SQL compares it with the caller's), the regional tariffs covering it.
    QHash<QString, std::vector<quint32>> m_regional;
    std::vector<Period> m_periods;
    // The destinations abroad: the name of every Ziel, and per Ziel the tariffs that list it.
    QHash<QString, QString> m_zielNames;
    QHash<QString, std::vector<quint32>> m_zielTariffs;
    // Every distinct text of the tariffs and periods once, and of the prices once; index 0 is
    // the null text.
    std::vector<QString> m_texts;
    // The price texts made so far (the others are only looked up while the tables are read).
    QHash<QString, quint32> m_priceTextIndexOf;
    // Per duration preset: index into m_prices, or -1 while the period has not been priced.
    std::array<std::vector<qint32>, 6> m_priceOf;
    std::vector<Price> m_prices;
    // Per (today, caller's area code): per tariff whether it is valid and covered.
    std::map<std::pair<QString, QString>, std::vector<quint8>> m_covered;
    std::vector<quint32> m_periodsFrom;
    std::vector<quint32> m_periodList;
    // Per period, read on first use by a whole-call price: 0 not yet, 1 m_units holds it, 2 the
    // period cannot be priced.
    std::vector<quint8> m_unitRead;
    std::vector<UnitPriceIn<Extended>> m_units;
};
