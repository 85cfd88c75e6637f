// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrint.h"
#include "TestDb.h"
#include "engine/RankTarifs.h"
#include "engine/TarifEngine.h"
#include "tariffdb/TariffDatabase.h"

#include <gtest/gtest.h>

namespace {

// The validity dates in the tests below are written relative to this day, and the weekday matters
// for the hour and day-range matching.
const QDate kToday(2026, 12, 14); // a Monday

// Keeps result order, so the expected lists check both which tariffs are listed and how they are
// ordered.
QStringList ids(const TarifResult& r)
{
    QStringList out;
    for (const auto& row : r.Rows)
        out << row.TarifID;
    return out;
}

class Listing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Provider 1 carries the name that ListTarifs uses for its comparison row; tariffs that
        // point to any other ID, such as 99, have no provider.
        d.provider(1, QStringLiteral("Deutsche Telekom"));
        d.provider(2, QStringLiteral("Sparwahl"));
    }
    // Opens a fresh database on every call, so tariffs and periods written to d after SetUp are
    // seen; the default query leaves every filter at its default.
    TarifResult candidates(TarifQuery q = {})
    {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        TarifEngine engine(db);
        return engine.ListCandidates(q, kToday);
    }
    TestDataDir d;
};

} // namespace

TEST_F(Listing, FilterTermsAndTargets)
{
    d.tarif(10, 2, QStringLiteral("01010"));
    d.tarif(11, 2, QStringLiteral("01011"), QStringLiteral("Anmeldung, Ortsnetz, Fern, Mobil"),
            QStringLiteral("1, 1, 1, 1")); // needs registration
    d.tarif(12, 2, QStringLiteral("01012"), QStringLiteral("Visible"), QStringLiteral("0")); // hidden
    d.tarif(13, 2, QStringLiteral("01013"), QStringLiteral("Ortsnetz, Fern"), QStringLiteral("0, 1"));
    d.tarif(14, 2, QStringLiteral("01014"), QStringLiteral("Ortsnetz, Mobil"), QStringLiteral("0, 1"));
    d.tarif(15, 2, QStringLiteral("0190"));
    d.tarif(16, 2, QStringLiteral("01908812"));
    d.tarif(17, 2, QStringLiteral("09001234"));
    d.tarif(18, 2, QStringLiteral("01090"));
    d.tarif(19, 2, QStringLiteral("01019"), QStringLiteral("Anmeldung"),
            QStringLiteral("NULL")); // empty = false
    // One period of 1.5 ct at 60/60 for each tariff, so each listed tariff yields one row and the
    // expected lists count tariffs.
    for (int id = 10; id <= 19; ++id)
        d.period(id, QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("60"));

    const struct
    {
        int target;
        bool exclude;
        QStringList expected;
    } cases[] = {
        {0, false, {"10", "15", "16", "17", "18", "19"}},
        {0, true, {"10", "18", "19"}},
        {1, false, {"13"}},
        {2, false, {"14"}},
        {4, false, {"10", "13", "14", "15", "16", "17", "18", "19"}}, // 3 is abroad
        {-1, true, {"10", "13", "14", "18", "19"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        TarifQuery q;
        q.Target = c.target;
        q.Exclude0190 = c.exclude;
        EXPECT_EQ(ids(candidates(q)), c.expected);
    }
}

TEST_F(Listing, ValidityProviderAndRegionalSchemes)
{
    // ValidFrom and ValidTo both count the named day itself: 20 and 23 stay, while 21 (ended
    // yesterday) and 22 (starts tomorrow) go.
    d.tarif(20, 2, QStringLiteral("020"), QStringLiteral("ValidFrom"),
            QStringLiteral("'2026-12-14'")); // from today
    d.tarif(21, 2, QStringLiteral("021"), QStringLiteral("ValidTo"),
            QStringLiteral("'2026-12-13'")); // ended yesterday
    d.tarif(22, 2, QStringLiteral("022"), QStringLiteral("ValidFrom"),
            QStringLiteral("'2026-12-15'")); // from tomorrow
    d.tarif(23, 2, QStringLiteral("023"), QStringLiteral("ValidTo"),
            QStringLiteral("'2026-12-14'")); // ends today
    d.tarif(24, 99, QStringLiteral("024"));  // no provider
    d.tarif(25, 2, QStringLiteral("025"), QStringLiteral("Bundesweit, AreaSheme"),
            QStringLiteral("0, 1")); // covered
    d.tarif(26, 2, QStringLiteral("026"), QStringLiteral("Bundesweit, AreaSheme"),
            QStringLiteral("0, 2")); // 030 only
    // Scheme 1 covers the default query and scheme 2 lists only 030, so the regional tariff 25
    // stays and 26 goes.
    d.exec(AreaCodeTableDef(), QStringLiteral("INSERT INTO areacode VALUES (1, ''), (1, '089'), (2, '030')"));
    for (int id = 20; id <= 26; ++id)
        d.period(id, QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("60"));

    const TarifResult r = candidates();
    EXPECT_EQ(ids(r), (QStringList{"20", "23", "25"}));
    // Rows[2] is tariff 25: a regional tariff that is listed carries the mark C, and the
    // nationwide 20 carries none.
    EXPECT_EQ(r.Rows[2].Marks, QStringLiteral("C"));
    EXPECT_TRUE(r.Rows[0].Marks.isEmpty());
}

TEST_F(Listing, RowTexts)
{
    d.tarif(30, 2, QStringLiteral("01030"), QStringLiteral("InfoText"),
            QStringLiteral("'Mindestumsatz 1 Euro'"));
    d.tarif(31, 1, QStringLiteral("01033"), QStringLiteral("InfoText"), QStringLiteral("'   '"));
    // Tariff 30 gets four periods, but only the 8-18 weekday one and the 18-8 all-week one give
    // rows: the period without a price and the hidden one are dropped.
    d.period(30, QStringLiteral("1.49"), QStringLiteral("60"), QStringLiteral("1"),
             QStringLiteral("Mo, Di, Mi, Do, Fr, VonH, BisH, KostenAufbau"),
             QStringLiteral("1, 1, 1, 1, 1, 8, 18, 5"));
    d.period(30, QStringLiteral("0"), QStringLiteral("60"), QStringLiteral("NULL"),
             QStringLiteral("Mo, Di, Mi, Do, Fr, Sa, So, VonH, BisH"),
             QStringLiteral("1, 1, 1, 1, 1, 1, 1, 18, 8"));
    d.period(30, QStringLiteral("NULL"), QStringLiteral("60"), QStringLiteral("60")); // no price
    d.period(30, QStringLiteral("2"), QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("Visible"),
             QStringLiteral("0")); // hidden
    d.period(31, QStringLiteral("-1"), QStringLiteral("NULL"), QStringLiteral("60"), QStringLiteral("Sa, So"),
             QStringLiteral("1, 1"));
    d.period(31, QStringLiteral("2.125"), QStringLiteral("1.5"), QStringLiteral("60"));

    const TarifResult r = candidates();
    ASSERT_EQ(r.Rows.size(), 4u);
    const auto& a = r.Rows[0];
    // Rows are grouped by provider, so tariff 31 of provider 1 comes first even though its prefix
    // sorts later.
    EXPECT_EQ(a.Vorwahl, QStringLiteral("01033")); // provider 1 before provider 2
    EXPECT_EQ(a.Anbieter, QStringLiteral("Deutsche Telekom"));
    EXPECT_EQ(a.VonBis, QStringLiteral("Sa+So"));
    // A negative price is shown as 0.00, and a missing first increment turns the whole Takt text
    // into ?/?; a remark made only of blanks counts as none.
    EXPECT_EQ(a.Cent, QStringLiteral("0.00"));
    EXPECT_EQ(a.Takt, QStringLiteral("?/?"));
    EXPECT_FALSE(a.Remark);
    // 2.125 is rounded up to 2.13, and a period with neither weekdays nor hours has an empty
    // VonBis.
    EXPECT_EQ(r.Rows[1].Cent, QStringLiteral("2.13"));
    EXPECT_EQ(r.Rows[1].Takt, QStringLiteral("1.5/60"));
    EXPECT_EQ(r.Rows[1].VonBis, QString());

    const auto& b = r.Rows[2];
    EXPECT_EQ(b.VonBis, QStringLiteral("8-18 Mo-Fr"));
    EXPECT_EQ(b.Einwahl, QStringLiteral("5.00"));
    EXPECT_EQ(b.Cent, QStringLiteral("1.49"));
    EXPECT_EQ(b.Takt, QStringLiteral("60/1"));
    EXPECT_EQ(b.TarifID, QStringLiteral("30"));
    // The info text gets one trailing blank appended; a period that lists all seven days shows its
    // hours with a trailing blank and no day part, as in 18-8 .
    EXPECT_EQ(b.Remark, QStringLiteral("Mindestumsatz 1 Euro "));
    const auto& c = r.Rows[3];
    EXPECT_EQ(c.VonBis, QStringLiteral("18-8 "));
    EXPECT_EQ(c.Cent, QStringLiteral("0.00"));
    // A missing second increment leaves only the first (60), and a missing KostenAufbau leaves
    // Einwahl empty.
    EXPECT_EQ(c.Takt, QStringLiteral("60"));
    EXPECT_TRUE(c.Einwahl.isEmpty());
}

// At 23:00 on a Monday, 41 is served by its 18-8 period: DurationIndex 1 is 184 s, and at 60/1
// that gives 184 x 1.2 / 60 = 3.68 ct, or 0.04. The Telekom's 60/60 bills 240 s, so 240 x 3.9 / 60
// = 15.6 ct, or 0.16, which is the comparison row.
TEST_F(Listing, ListTarifsRanksAndMatchesTheHour)
{
    d.tarif(40, 1, QStringLiteral("01033"));
    d.tarif(41, 2, QStringLiteral("01041"));
    d.period(40, QStringLiteral("3.9"), QStringLiteral("60"), QStringLiteral("60"));
    d.period(41, QStringLiteral("1.2"), QStringLiteral("60"), QStringLiteral("1"),
             QStringLiteral("Mo, Di, Mi, Do, Fr, VonH, BisH"), QStringLiteral("1, 1, 1, 1, 1, 18, 8"));
    d.period(41, QStringLiteral("2.5"), QStringLiteral("60"), QStringLiteral("1"),
             QStringLiteral("Mo, Di, Mi, Do, Fr, VonH, BisH"), QStringLiteral("1, 1, 1, 1, 1, 8, 18"));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    TarifEngine engine(db);
    TarifQuery q;
    q.Hour = 23;
    q.DurationIndex = 1;
    TarifResult r = engine.ListTarifs(q, kToday);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].Cent, QStringLiteral("1.20"));
    EXPECT_EQ(r.Rows[0].Euro, QStringLiteral("0.04"));
    ASSERT_TRUE(r.Comparison);
    EXPECT_EQ(r.Comparison->Euro, QStringLiteral("0.16"));

    // At noon the 8-18 period serves instead: 184 x 2.5 / 60 = 7.67 ct, which still ranks before
    // the Telekom's 15.6 ct.
    q.Hour = 12;
    r = engine.ListTarifs(q, kToday);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].Cent, QStringLiteral("2.50"));

    q.DayRange = 1; // weekend: only the all-week tariff remains
    r = engine.ListTarifs(q, kToday);
    ASSERT_EQ(r.Rows.size(), 1u);
    EXPECT_EQ(r.Rows[0].TarifID, QStringLiteral("40"));
}

// The only tariff is 50, so each row's VonBis identifies its period, and comparing row counts and
// VonBis row by row checks that ListTarifs keeps exactly the periods that ranking the full
// candidate list keeps.
TEST_F(Listing, EarlyPeriodCheckKeepsExactlyTheRankedRows)
{
    // Periods over every weekday set and a spread of hours, including past-midnight, all-day,
    // empty and out-of-range hours; ListTarifs must give what ranking the full listing gives.
    d.tarif(50, 2, QStringLiteral("01050"));
    QStringList values;
    const int hours[][2] = {{0, 0}, {8, 18}, {18, 8}, {9, 9}, {0, 24}, {5, 0}, {22, 6}, {-3, 5}, {7, 130}};
    int n = 0;
    for (const auto& h : hours) {
        // n counts every row written, so the mask step cycles through 1, 2 and 3 and the price 1 +
        // n % 7 varies from row to row; bit 0 of the mask is Mo and bit 6 is So.
        for (int mask = 0; mask < 128; mask += (n++ % 3) + 1) {
            values << QStringLiteral("(50, %1, 60, 60, 1, %2, %3, %4, %5, %6, %7, %8, %9, %10)")
                          .arg(1 + n % 7)
                          .arg(h[0])
                          .arg(h[1])
                          .arg(mask & 1)
                          .arg((mask >> 1) & 1)
                          .arg((mask >> 2) & 1)
                          .arg((mask >> 3) & 1)
                          .arg((mask >> 4) & 1)
                          .arg((mask >> 5) & 1)
                          .arg((mask >> 6) & 1);
        }
    }
    // One more period with no start hour and a NULL Monday.
    values << QStringLiteral("(50, 2, 60, 60, 1, NULL, 7, NULL, 1, 1, 1, 1, 0, 0)");
    d.exec(TarifedtTableDef(),
           QStringLiteral("INSERT INTO Tarifedt (TarifID, KostenMin, Takt1, Takt2, Visible, VonH, "
                          "BisH, Mo, Di, Mi, Do, Fr, Sa, So) VALUES %1")
               .arg(values.join(QStringLiteral(", "))));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    TarifEngine engine(db);
    // Day ranges -1 and 3 lie outside the range the engine knows, so they are checked like the
    // valid ones.
    for (int range = -1; range <= 3; ++range) {
        for (int hour = 0; hour < 24; ++hour) {
            TarifQuery q;
            q.Hour = hour;
            q.DayRange = range;
            const TarifResult fast = engine.ListTarifs(q, kToday);
            TarifResult full = engine.ListCandidates(q, kToday);
            RankTarifs(full, q);
            ASSERT_EQ(fast.Rows.size(), full.Rows.size()) << "hour " << hour << " range " << range;
            for (std::size_t i = 0; i < fast.Rows.size(); ++i)
                ASSERT_EQ(fast.Rows[i].VonBis, full.Rows[i].VonBis);
        }
    }
}
