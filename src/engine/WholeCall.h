// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The price of a whole call, given by its start and its exact length, priced unit by unit in
// the price periods of one tariff as they come and go during the call. The start-period price
// of the ranking (RankTarifs) stays what it is; this is the price the call really costs when it
// runs past the end of its period or past midnight.
//
// The rule: elapsed time e starts at 0. The unit that starts at e is priced in the period in
// force at the instant start + e: its hour (a boundary hh:00:00 belongs to the new hour) and the
// kind of day of that instant's date (a Saturday or Sunday as "Wochenende", a holiday of db.ini
// as "Feiertag", both matched like a Sunday, as the ranking matches them). Its length is the
// period's first increment while e is below that first increment, else the period's next
// increment; a boundary starts no new first increment. Each unit is charged in full at its
// period's price per minute × its length / 60, also when it runs past a boundary: the period's
// own price unrounded (2.9928 ct, where the row shows 2.99), in the start period as in every
// later one. The set-up charge of the period of the first unit is charged once. Nothing is
// rounded before the end.
//
// Time is the plain calendar: every day has 86,400 seconds (no daylight-saving shifts).
#include "engine/FixedPoint.h"
#include "engine/TarifRow.h"
#include "tariffdb/CalcFields.h"
#include "tariffdb/DbIni.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <optional>
#include <vector>

// The longest call priced: one day.
constexpr int kMaxCallSeconds = 86400;

// A period's increments from its "Takt" text, as the ranking reads them: "first/next", or one
// number for both; nullopt when the text is empty, a part is no integer, or first is not above 0
// (such a period cannot be priced).
struct Increments
{
    long long first = 0;
    long long next = 0;
};
std::optional<Increments> ReadIncrements(const QString& takt);

// What a unit of a period costs, read from the row's texts as the ranking reads them: the price
// per minute (a double, 0 when not above 0 or unreadable) divided by 60, the set-up charge (0
// when empty or unreadable), and the increments.
template <typename X> struct UnitPriceIn
{
    X perSecond;
    X setUp;
    Increments increments;
};
template <typename X>
std::optional<UnitPriceIn<X>> ReadUnitPriceIn(const QString& einwahl, const QString& cent,
                                              const QString& takt);

// The whole-call price in cent, in either representation of the extended type.
//
// inForce(hour, dayRange) gives the index of the period in force at that hour (0..23) of a day of
// that day range (0, 1 or 2), or nullopt when none is; priceOf(index) gives a pointer to the
// period's UnitPriceIn, or nullptr when the period cannot be priced. Either gap drops the
// tariff: the result is nullopt. Also nullopt for a length outside 1..kMaxCallSeconds or a start
// outside the day.
//
// The units of one period are added up as billed seconds and multiplied once, so a call that
// stays in one period costs exactly the ranking's price for its billed seconds (in cent) when
// the period's price has at most the 2 decimals the ranking reads.
template <typename X, typename InForce, typename PriceOf>
std::optional<X> WholeCallCentIn(const QDate& day, int startSecond, int seconds, InForce&& inForce,
                                 PriceOf&& priceOf)
{
    constexpr long long kDay = 86400;
    constexpr long long kHour = 3600;
    if (seconds < 1 || seconds > kMaxCallSeconds || startSecond < 0 || startSecond >= kDay || !day.isValid())
        return std::nullopt;
    struct Billed
    {
        std::size_t period;
        long long seconds;
    };
    std::vector<Billed> billed;
    billed.reserve(4);
    X setUp = X(0);
    long long dayOfCall = -1;
    int dayRange = 0;
    for (long long e = 0; e < seconds;) {
        const long long at = startSecond + e;
        if (at / kDay != dayOfCall) {
            dayOfCall = at / kDay;
            dayRange = DayRangeOf(day.addDays(dayOfCall));
        }
        const int second = static_cast<int>(at % kDay);
        const std::optional<std::size_t> period = inForce(second / 3600, dayRange);
        if (!period)
            return std::nullopt;
        const UnitPriceIn<X>* price = priceOf(*period);
        if (!price)
            return std::nullopt;
        if (e == 0)
            setUp = price->setUp;
        long long length = 0;
        if (e < price->increments.first) {
            length = price->increments.first;
        } else {
            // Every unit until the next full hour (or the end of the call) lies in this period:
            // all of them at once. A next increment of 0 bills to the second, as the ranking does.
            const long long step = std::max<long long>(price->increments.next, 1);
            const long long until = std::min<long long>(e + kHour - second % kHour, seconds);
            length = (until - e + step - 1) / step * step;
        }
        const auto same =
            std::find_if(billed.begin(), billed.end(), [&](const Billed& b) { return b.period == *period; });
        if (same != billed.end())
            same->seconds += length;
        else
            billed.push_back({*period, length});
        e += length;
    }
    X total = X(0);
    for (const Billed& b : billed)
        total += static_cast<X>(b.seconds) * priceOf(b.period)->perSecond;
    return total + setUp;
}

// One price period of a tariff as the whole-call price needs it: when it is in force (the stored
// hours and weekdays, and its "von-bis" text for what they cannot say) and its row texts.
struct CallPeriod
{
    int VonH = 0;
    int BisH = 0;
    WeekdayFlags Days;
    QString VonBis;
    QString Einwahl;
    QString Cent; // the price per minute in cent, unrounded
    QString Takt;
};

// The whole-call price in cent of a call starting at startSecond (0..86399) of day and lasting
// seconds, in the periods of one tariff (its visible priced periods, in the order of the period
// index). The period in force at an instant is preferred when several are: the row's own period,
// when it applies, else the first that applies. nullopt: the tariff drops out (see above).
std::optional<Extended> WholeCallCent(const QDate& day, int startSecond, int seconds,
                                      const std::vector<CallPeriod>& periods, std::size_t preferred = 0);

// The whole-call price as the answers write it: cent with 4 decimals ("109.1000").
QString WholeCallCentText(Extended cent);
