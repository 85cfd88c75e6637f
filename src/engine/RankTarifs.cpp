// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/RankTarifs.h"

#include "engine/WholeCall.h"

#include <algorithm>
#include <cfloat>

namespace {

const QString kDeutscheTelekom = QStringLiteral("Deutsche Telekom");

// Leading integer of a text ("18" of "18-8"), as the hours part is read back.
int leadingInt(QStringView s)
{
    // A text ReadInteger cannot read counts as 0.
    return ReadInteger(s.toString()).value_or(0);
}

} // namespace

int DurationSeconds(int durationIndex)
{
    // Each preset lies 4 seconds off the nominal minute mark, alternately below and above.
    static const int seconds[] = {56, 184, 596, 904, 1796, 3604};
    // Index -1 ("no selection") and any index above 5 fall back to the 56-second preset.
    return (durationIndex >= 0 && durationIndex <= 5) ? seconds[durationIndex] : seconds[0];
}

bool PeriodMatches(const QString& vonBis, int hour, int dayRange)
{
    // Only the first 20 characters are read. The text splits at its first blank into hours and
    // days, so "18-8 Mo-Fr" gives hours "18-8" and days "Mo-Fr". Without a blank, a leading ASCII
    // digit makes the whole text hours; anything else makes it days.
    const QStringView text = QStringView(vonBis).left(20);
    QStringView hours;
    QStringView days;
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0) {
        hours = text.left(blank);
        days = text.mid(blank + 1);
    } else if (!text.isEmpty() && text[0].isDigit() && text[0].unicode() < 128) {
        hours = text;
    } else {
        days = text;
    }
    if (!hours.isEmpty()) {
        const qsizetype dash = hours.indexOf(u'-');
        const int from = leadingInt(dash >= 0 ? hours.left(dash) : hours);
        // Without a dash the end hour is 0, so a lone "18" wraps midnight and covers the hours 18
        // to 23.
        const int to = dash >= 0 ? leadingInt(hours.mid(dash + 1)) : 0;
        bool inside = true;
        // from < to is a window within the day. from > to wraps midnight: for "18-8", hour 20 and
        // hour 7 match but hour 12 does not. from == to leaves inside true, so every hour matches.
        if (from < to)
            inside = from <= hour && hour < to;
        else if (from > to)
            inside = hour >= from || hour < to;
        if (!inside)
            return false;
    }
    if (!days.isEmpty()) {
        // Day range 0 needs exactly "Mo-Fr", and ranges 1 and 2 need "So" somewhere in the text.
        // Any other range, such as -1, accepts every day text.
        if (dayRange == 0)
            return days == u"Mo-Fr";
        if (dayRange == 1 || dayRange == 2)
            return days.contains(u"So");
    }
    return true;
}

std::optional<bool> PeriodMatchesFields(int vonH, int bisH, const WeekdayFlags& d, int hour, int dayRange)
{
    // Hours outside 0..99 give nullopt, and then only the text decides in PeriodApplies.
    if (vonH < 0 || vonH > 99 || bisH < 0 || bisH > 99)
        return std::nullopt;
    // CalcH is "vonH-bisH" (or empty when both are 0), which reads back as these two numbers.
    if (vonH < bisH && !(vonH <= hour && hour < bisH))
        return false;
    if (vonH > bisH && !(hour >= vonH || hour < bisH))
        return false;
    // CalcTage: empty for all seven days or none; "Mo-Fr" exactly for the working week; and it
    // contains "So" exactly when Sunday is one of its days.
    const bool all = d.mo && d.di && d.mi && d.dox && d.fr && d.sa && d.so;
    const bool none = !d.mo && !d.di && !d.mi && !d.dox && !d.fr && !d.sa && !d.so;
    // When all seven flags or none are set, the day text is empty and matches any day range.
    if (all || none)
        return true;
    if (dayRange == 0)
        return d.mo && d.di && d.mi && d.dox && d.fr && !d.sa && !d.so;
    if (dayRange == 1 || dayRange == 2)
        return d.so;
    return true;
}

bool PeriodApplies(int vonH, int bisH, const WeekdayFlags& days, const QString& vonBis, int hour,
                   int dayRange)
{
    // Only a definite false from the fields rejects here. A true or a nullopt still goes through
    // the text check, so a period must pass both.
    if (PeriodMatchesFields(vonH, bisH, days, hour, dayRange) == std::optional<bool>(false))
        return false;
    return PeriodMatches(vonBis, hour, dayRange);
}

int CallSeconds(const TarifQuery& query)
{
    // Seconds above 0 override the preset, so 0 or a negative value falls back to DurationSeconds.
    return query.Seconds > 0 ? query.Seconds : DurationSeconds(query.DurationIndex);
}

template <typename X> std::optional<X> RowCostIn(const TarifRow& row, int seconds)
{
    const auto price = ReadUnitPriceIn<X>(row.Einwahl, row.Cent, row.Takt);
    if (!price)
        return std::nullopt;
    const long long first = price->increments.first;
    const long long next = price->increments.next;
    long long billed = 0;
    // Worked example with first 60 s and next 10 s: 56 s bills 60, and 184 s bills 60 + (124 + 9)
    // / 10 * 10 = 190. With first = next = 60, 184 s bills 240. With next 0, billing is by the
    // exact second after the first increment.
    if (seconds < first)
        billed = first;
    else if (first == next)
        billed = (seconds + first - 1) / first * first;
    else if (next == 0)
        billed = seconds;
    else
        billed = first + (seconds - first + next - 1) / next * next;
    // The price fields are divided by 100 to give the result in euros.
    return (static_cast<X>(billed) * price->perSecond + price->setUp) / X(100);
}

// These explicit instantiations let other files use RowCostIn without its definition. long double
// is instantiated only where its significand has 64 bits.
template std::optional<SoftExtended> RowCostIn<SoftExtended>(const TarifRow&, int);
#if LDBL_MANT_DIG == 64
template std::optional<long double> RowCostIn<long double>(const TarifRow&, int);
#endif

std::optional<Extended> RowCost(const TarifRow& row, int seconds)
{
    return RowCostIn<Extended>(row, seconds);
}

void RankTarifs(TarifResult& result, const TarifQuery& query)
{
    if (result.Rows.empty())
        return;
    auto& rows = result.Rows;
    // The filter reads only the VonBis text of each row.
    rows.erase(std::remove_if(
                   rows.begin(), rows.end(),
                   [&](const TarifRow& r) { return !PeriodMatches(r.VonBis, query.Hour, query.DayRange); }),
               rows.end());
    if (rows.empty())
        return;

    const int seconds = CallSeconds(query);
    struct Key
    {
        double sortKey;
        long long tarifId;
        std::size_t index;
    };
    std::vector<Key> keys;
    keys.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TarifRow& r = rows[i];
        if (const auto cost = RowCost(r, seconds)) {
            r.Euro = FixedText(*cost, 2);
            r.SortKey = FixedText(*cost, 9);
        } else {
            // A row that cannot be priced gets key 99999, so it sorts after every priced row whose
            // key is below that.
            r.Euro = QStringLiteral("?.??");
            r.SortKey = QStringLiteral("99999");
        }
        // Compared as the numbers the texts show: costs equal to 7 significant digits tie.
        keys.push_back({ReadDouble(r.SortKey).value_or(0.0), ReadInteger(r.TarifID).value_or(0), i});
    }
    // With stable_sort, rows that tie on both cost and TarifID (an unreadable id counts as 0) keep
    // their listed order.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        return a.tarifId < b.tarifId;
    });
    std::vector<TarifRow> sorted;
    sorted.reserve(rows.size());
    // Each row is moved exactly once, following the sorted keys.
    for (const Key& k : keys)
        sorted.push_back(std::move(rows[k.index]));
    rows = std::move(sorted);
    // The comparison is picked after sorting, so it comes from the cheapest "Deutsche Telekom"
    // row.
    PickComparison(result);
}

void PickComparison(TarifResult& result)
{
    for (const TarifRow& r : result.Rows) {
        if (r.Anbieter == kDeutscheTelekom) {
            TarifRow cmp;
            cmp.Vorwahl = QStringLiteral("VERGLEICH");
            // Only columns 1 to 6 and WholeCallCent are copied. Vorwahl holds the "VERGLEICH"
            // marker, and the row's own Vorwahl and TarifID go to ComparisonVorwahl and
            // ComparisonTarifID.
            for (int k = 1; k <= 6; ++k)
                cmp.column(k) = r.column(k);
            cmp.WholeCallCent = r.WholeCallCent;
            result.Comparison = std::move(cmp);
            result.ComparisonVorwahl = r.Vorwahl;
            result.ComparisonTarifID = r.TarifID;
            break;
        }
    }
}
