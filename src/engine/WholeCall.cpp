// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/WholeCall.h"

#include "engine/RankTarifs.h"

#include <cfloat>

// A half around the slash that is not an integer leaves both increments at 0, which the first <= 0
// check turns into nullopt; "60/0" passes with next 0. Example: "60/1" gives {60, 1} and "30"
// gives {30, 30}.
std::optional<Increments> ReadIncrements(const QString& takt)
{
    if (takt.isEmpty())
        return std::nullopt;
    Increments inc;
    const qsizetype slash = takt.indexOf(u'/');
    if (slash >= 0) {
        const auto a = ReadInteger(takt.left(slash));
        const auto b = ReadInteger(takt.mid(slash + 1));
        if (a && b)
            inc = {*a, *b};
    } else if (const auto a = ReadInteger(takt)) {
        inc = {*a, *a};
    }
    if (inc.first <= 0)
        return std::nullopt;
    return inc;
}

// A missing or unreadable set-up charge counts as 0, but an unreadable Takt drops the period. The
// price per minute is read as a double before the conversion to X.
template <typename X>
std::optional<UnitPriceIn<X>> ReadUnitPriceIn(const QString& einwahl, const QString& cent,
                                              const QString& takt)
{
    const auto increments = ReadIncrements(takt);
    if (!increments)
        return std::nullopt;
    const X setUp = einwahl.isEmpty() ? X(0) : ReadExtendedIn<X>(einwahl).value_or(X(0));
    const double perMinute = ReadDouble(cent).value_or(0.0);
    const X perSecond = perMinute > 0 ? static_cast<X>(perMinute) / X(60) : X(0);
    return UnitPriceIn<X>{perSecond, setUp, *increments};
}

// Explicit instantiations, because the template body lives only in this file. The long double one
// exists only where long double has a 64-bit mantissa.
template std::optional<UnitPriceIn<SoftExtended>>
ReadUnitPriceIn<SoftExtended>(const QString&, const QString&, const QString&);
#if LDBL_MANT_DIG == 64
template std::optional<UnitPriceIn<long double>> ReadUnitPriceIn<long double>(const QString&, const QString&,
                                                                              const QString&);
#endif

// Each period is parsed once up front, so the lookup per unit only indexes into prices. A period
// that cannot be parsed stays nullopt, and priceOf hands out nullptr for it. A preferred index out
// of range is simply not preferred, and the search falls back to the first period that applies.
std::optional<Extended> WholeCallCent(const QDate& day, int startSecond, int seconds,
                                      const std::vector<CallPeriod>& periods, std::size_t preferred)
{
    std::vector<std::optional<UnitPriceIn<Extended>>> prices;
    prices.reserve(periods.size());
    for (const CallPeriod& p : periods)
        prices.push_back(ReadUnitPriceIn<Extended>(p.Einwahl, p.Cent, p.Takt));
    const auto applies = [&](std::size_t i, int hour, int dayRange) {
        const CallPeriod& p = periods[i];
        return PeriodApplies(p.VonH, p.BisH, p.Days, p.VonBis, hour, dayRange);
    };
    return WholeCallCentIn<Extended>(
        day, startSecond, seconds,
        [&](int hour, int dayRange) -> std::optional<std::size_t> {
            if (preferred < periods.size() && applies(preferred, hour, dayRange))
                return preferred;
            for (std::size_t i = 0; i < periods.size(); ++i) {
                if (applies(i, hour, dayRange))
                    return i;
            }
            return std::nullopt;
        },
        [&](std::size_t i) { return prices[i] ? &*prices[i] : nullptr; });
}

QString WholeCallCentText(Extended cent)
{
    return FixedText(cent, 4);
}
