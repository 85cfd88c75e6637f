// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrint.h"
#include "engine/FixedPoint.h"
#include "engine/RankTarifs.h"

#include <QStringList>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>

namespace {

// Fills only the price texts, provider and TarifID; the defaults give every row provider A and
// TarifID 1, so tests that sort pass their own.
TarifRow row(const char* cent, const char* takt, const char* einwahl, const char* anbieter = "A",
             const char* tarifId = "1")
{
    TarifRow r;
    r.Cent = QString::fromLatin1(cent);
    r.Takt = QString::fromLatin1(takt);
    r.Einwahl = QString::fromLatin1(einwahl);
    r.Anbieter = QString::fromLatin1(anbieter);
    r.TarifID = QString::fromLatin1(tarifId);
    return r;
}

// An extended value from its decimal text: the nearest one, like a literal of the hardware type.
Extended ext(const char* text)
{
    return ReadExtended(QString::fromLatin1(text)).value();
}

// The duration index picks a preset call length, the same one DurationSeconds returns for that
// index.
TarifQuery at(int hour, int dayRange, int duration = 0)
{
    TarifQuery q;
    q.Hour = hour;
    q.DayRange = dayRange;
    q.DurationIndex = duration;
    return q;
}

} // namespace

TEST(FixedText, TwoRoundingSteps)
{
    const struct
    {
        Extended value;
        int decimals;
        const char* text;
    } cases[] = {
        {ext("0.125"), 2, "0.13"},
        {Extended(1.005), 2, "1.00"}, // the double lies below 1.005 at 18 digits
        {ext("1.005"), 2, "1.01"},    // the extended value rounds to exactly 1.005
        {ext("0.2244933333"), 9, "0.224493300"},
        {Extended(0), 2, "0.00"},
        {ext("12.9"), 2, "12.90"},
        {ext("-1.25"), 2, "-1.25"},
        {ext("0.004"), 2, "0.00"},
        {ext("0.005"), 2, "0.01"},
        {ext("1234.56789"), 9, "1234.568000000"},
        {ext("99.995"), 2, "100.00"},
        {ext("0.5"), 2, "0.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FixedText(c.value, c.decimals), QString::fromLatin1(c.text));
    }
}

TEST(RankTarifs, WorkedExamples)
{
    const struct
    {
        const char* cent;
        const char* takt;
        const char* einwahl;
        int preset;
        const char* euro;
        const char* sortKey;
    } cases[] = {
        {"1.49", "60/1", "", 0, "0.01", "0.014900000"},   {"1.49", "60/1", "", 1, "0.05", "0.045693330"},
        {"1.49", "60/60", "", 1, "0.06", "0.059600000"},  {"1.49", "60/60", "5.00", 1, "0.11", "0.109600000"},
        {"1.50", "60/1", "", 0, "0.02", "0.015000000"},   {"1.50", "60/1", "", 5, "0.90", "0.901000000"},
        {"2.00", "30/20", "", 0, "0.02", "0.023333330"},  {"1.49", "1/1", "", 3, "0.22", "0.224493300"},
        {"0.00", "60/60", "", 0, "0.00", "0.000000000"},  {"1.45", "60/60", "", 2, "0.14", "0.145000000"},
        {"1.49", "?/?", "", 0, "?.??", "99999"},          {"1.49", "?/?", "", 4, "?.??", "99999"},
        {"1.49", "0/60", "", 1, "?.??", "99999"},         {"1.49", "", "", 1, "?.??", "99999"},
        {"1.49", "1.5/1", "", 1, "?.??", "99999"},        {"1,50", "60", "abc", 0, "0.02", "0.015000000"},
        {"x", "60/60", "9.90", 0, "0.10", "0.099000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3 preset %4").arg(c.cent, c.takt, c.einwahl).arg(c.preset).toStdString());
        TarifResult r;
        r.Rows.push_back(row(c.cent, c.takt, c.einwahl));
        // An empty VonBis matches at hour 10 on day range 0, so the row stays and exactly one row
        // remains.
        RankTarifs(r, at(10, 0, c.preset));
        ASSERT_EQ(r.Rows.size(), 1u);
        EXPECT_EQ(r.Rows[0].Euro, QString::fromLatin1(c.euro));
        EXPECT_EQ(r.Rows[0].SortKey, QString::fromLatin1(c.sortKey));
    }
}

// The first Takt number is a minimum charge and the second the step after it, rounded up. Preset 1
// lasts 184 s, so 60/1 bills 184, 60/60 bills 240 and 240/240 bills its first 240. A step of 0
// bills per second, and a lone 60 acts as 60/60, turning 3604 s at preset 5 into 3660.
TEST(RankTarifs, BilledSeconds)
{
    // Cost at 60 cents per minute is one cent per billed second.
    const struct
    {
        const char* takt;
        int preset;
        double billed;
    } cases[] = {{"60/1", 0, 60},  {"60/1", 1, 184}, {"60/60", 1, 240}, {"60/60", 2, 600},
                 {"30/20", 0, 70}, {"60/0", 1, 184}, {"90/90", 0, 90},  {"240/240", 1, 240},
                 {"60", 5, 3660},  {"1/1", 5, 3604}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takt);
        TarifRow r = row("60", c.takt, "");
        EXPECT_DOUBLE_EQ(static_cast<double>(*RowCost(r, DurationSeconds(c.preset))), c.billed / 100.0);
    }
    // A negative index still yields a length, 56 seconds.
    EXPECT_EQ(DurationSeconds(-1), 56);
}

// Hour spans include the start, exclude the end and wrap past midnight: 18-8 holds at 7 but not at
// 8, and 5-0 holds from 5 to 23. Equal bounds and 0-24 hold all day. Periods without day names
// match whatever range is given here; Mo-Fr holds on range 0 but not 1, and Sa+So holds on 1 to 3.
TEST(RankTarifs, PeriodMatching)
{
    const struct
    {
        const char* vonBis;
        int hour;
        int dayRange;
        bool match;
    } cases[] = {
        {"18-8 Mo-Fr", 23, 0, true},
        {"18-8 Mo-Fr", 8, 0, false},
        {"18-8 Mo-Fr", 7, 0, true},
        {"8-18 Mo-Fr", 18, 0, false},
        {"8-18 Mo-Fr", 8, 0, true},
        {"9-9", 3, 1, true},
        {"Mo-Fr", 3, 0, true},
        {"Mo-Fr", 3, 1, false},
        {"Sa+So", 12, 1, true},
        {"Sa+So", 12, 2, true},
        {"So", 12, 2, true},
        {"Sa", 12, 1, false},
        {"Sa", 12, 0, false},
        {"MoDiMiDoFrSa", 12, 0, false},
        {"MoDiMiDoFrSa", 12, 1, false},
        {"", 12, 0, true},
        {"", 12, 2, true},
        {"7-18 ", 12, 1, true},
        {"7-18 Sa+So", 12, 3, true},
        {"5-0 Mo-Fr", 23, 0, true},
        {"5-0 Mo-Fr", 4, 0, false},
        {"0-24", 23, 0, true},
        {"22-6 So", 2, 2, true},
        {"22-6 So", 12, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2, range %3")
                         .arg(QLatin1String(c.vonBis))
                         .arg(c.hour)
                         .arg(c.dayRange)
                         .toStdString());
        EXPECT_EQ(PeriodMatches(QString::fromLatin1(c.vonBis), c.hour, c.dayRange), c.match);
    }
}

// At preset 0 every priced row bills 60 s, so cost follows Cent: 1.00 for TarifIDs 3 and 9, then
// 1.50, then 2.00.
TEST(RankTarifs, SortsDropsAndPicksComparison)
{
    TarifResult r;
    r.Rows = {row("2.00", "60/60", "", "Deutsche Telekom", "7"),
              row("1.00", "?/?", "", "B", "1"),
              row("1.00", "60/60", "", "C", "9"),
              row("1.00", "60/60", "", "D", "3"),
              row("1.50", "60/60", "", "Deutsche Telekom", "8"),
              row("0.10", "60/60", "", "E", "2")};
    r.Rows[5].VonBis = QStringLiteral("Sa+So"); // dropped on a working day
    RankTarifs(r, at(10, 0, 0));
    ASSERT_EQ(r.Rows.size(), 5u);
    QStringList ids;
    for (const auto& x : r.Rows)
        ids << x.TarifID;
    // Equal costs fall to the lower TarifID; the unpriced row comes last.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("8"),
                                QStringLiteral("7"), QStringLiteral("1")}));
    // The comparison is a separate copy of the 1.50 row, not of the 2.00 row of the same provider;
    // its 1.5 ct for 60 s rounds up to 0.02.
    ASSERT_TRUE(r.Comparison);
    EXPECT_EQ(r.Comparison->Vorwahl, QStringLiteral("VERGLEICH"));
    EXPECT_EQ(r.Comparison->Cent, QStringLiteral("1.50"));
    EXPECT_EQ(r.Comparison->Euro, QStringLiteral("0.02"));
    EXPECT_TRUE(r.Comparison->SortKey.isEmpty());
    EXPECT_TRUE(r.Comparison->TarifID.isEmpty());

    // Ranking again for another duration keeps the rows and only reprices.
    RankTarifs(r, at(10, 0, 5));
    EXPECT_EQ(r.Rows.size(), 5u);
    EXPECT_EQ(r.Comparison->Euro, QStringLiteral("0.92")); // 3660 s at 1.5 ct: 0.915 rounds up

    // Costs that agree to 7 significant digits tie and fall to the TarifID.
    TarifResult tie;
    // The two prices differ only in the eighth significant digit, which the 7-digit sort key
    // drops, so TarifID 4 leads even though it costs more.
    tie.Rows = {row("1.234567", "1/1", "", "A", "5"), row("1.2345671", "1/1", "", "B", "4")};
    RankTarifs(tie, at(10, 0, 0));
    EXPECT_EQ(tie.Rows[0].SortKey, tie.Rows[1].SortKey);
    EXPECT_EQ(tie.Rows[0].TarifID, QStringLiteral("4"));

    TarifResult none;
    none.Rows = {row("1.00", "60/60", "", "Deutsche Telekom", "1")};
    none.Rows[0].VonBis = QStringLiteral("Sa");
    // A row limited to Sa is dropped on day range 1, and with no rows left there is no comparison
    // either.
    RankTarifs(none, at(10, 1, 0));
    EXPECT_TRUE(none.Rows.empty());
    EXPECT_FALSE(none.Comparison);
}

// FixedText must give the same text as FixedTextExact for each value and for its negation, at both
// 2 and 9 decimals.
TEST(FixedText, ShortcutAgreesWithTheDigitExactPath)
{
    // Values across the magnitudes prices take, plus values placed right at rounding boundaries.
    std::uint64_t seed = 12345;
    // This is a 64-bit linear congruential step. Dropping 11 bits leaves 53, so dividing by 2^53
    // yields a mantissa in [0, 1).
    const auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return seed >> 11;
    };
    using std::floor;
    for (int i = 0; i < 200000; ++i) {
        const Extended mantissa = static_cast<Extended>(next()) / static_cast<Extended>(1ULL << 53);
        // Exponents from -8 to 5 put the values anywhere below 1e5.
        const int exponent = static_cast<int>(next() % 14) - 8;
        Extended scale = 1;
        for (int k = 0; k < (exponent < 0 ? -exponent : exponent); ++k)
            scale *= 10;
        Extended v = exponent < 0 ? mantissa / scale : mantissa * scale;
        if (i % 4 == 0)
            v = floor(v * 1000 + Extended(0.5)) / 1000 + ext("0.0005"); // a half at the third decimal
        for (int decimals : {2, 9}) {
            ASSERT_EQ(FixedText(v, decimals), FixedTextExact(v, decimals)) << static_cast<double>(v);
            ASSERT_EQ(FixedText(-v, decimals), FixedTextExact(-v, decimals)) << static_cast<double>(v);
        }
    }
}

// Builds the period text from fields with CalcH and CalcTage, joined by a space only when there is
// an hour part. PeriodMatchesFields must then agree with parsing that text for start and end hours
// 0 to 25, all 128 weekday sets, sample hours and day ranges -1 to 3.
TEST(RankTarifs, FieldMatchingAgreesWithTheText)
{
    for (int von = 0; von <= 25; ++von) {
        for (int bis = 0; bis <= 25; ++bis) {
            for (int mask = 0; mask < 128; ++mask) {
                // Bit k of mask sets the k-th weekday flag.
                const WeekdayFlags d{(mask & 1) != 0,  (mask & 2) != 0,  (mask & 4) != 0, (mask & 8) != 0,
                                     (mask & 16) != 0, (mask & 32) != 0, (mask & 64) != 0};
                const QString h = CalcH(von, bis);
                const QString vonBis = h.isEmpty() ? CalcTage(d) : h + u' ' + CalcTage(d);
                for (int hour : {0, 5, 7, 8, 12, 18, 22, 23}) {
                    for (int range = -1; range <= 3; ++range) {
                        // The result is dereferenced unchecked, so every combination here, even
                        // with hours 24 and 25, must give a result.
                        ASSERT_EQ(*PeriodMatchesFields(von, bis, d, hour, range),
                                  PeriodMatches(vonBis, hour, range))
                            << vonBis.toStdString() << " hour " << hour << " range " << range;
                    }
                }
            }
        }
    }
    // A negative start hour gives an empty result.
    EXPECT_FALSE(PeriodMatchesFields(-1, 5, {}, 3, 0));
}
