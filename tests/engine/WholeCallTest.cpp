// SPDX-License-Identifier: GPL-3.0-or-later
// The price of the whole call: unit by unit through the periods a call runs into, on a few
// tariffs of the March 2005 data set (tests/data/csv/whole-call) and on periods made for a case.
#include "engine/WholeCall.h"
#include "QtPrint.h"
#include "TestDb.h"
#include "engine/RankTarifs.h"
#include "engine/TarifEngine.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

namespace {

const QDate kMonday(2005, 3, 7);

int secondOfDay(const char* time)
{
    return QTime::fromString(QString::fromLatin1(time), Qt::ISODate).msecsSinceStartOfDay() / 1000;
}

// One period on the given days (all seven when empty) from vonH to bisH.
CallPeriod period(int vonH, int bisH, const char* days, const char* cent, const char* takt,
                  const char* einwahl = "")
{
    CallPeriod p;
    p.VonH = vonH;
    p.BisH = bisH;
    const QString d = QString::fromLatin1(days);
    const bool all = d.isEmpty();
    p.Days = WeekdayFlags{all || d.contains(u"Mo"), all || d.contains(u"Di"), all || d.contains(u"Mi"),
                          all || d.contains(u"Do"), all || d.contains(u"Fr"), all || d.contains(u"Sa"),
                          all || d.contains(u"So")};
    const QString hours = CalcH(vonH, bisH);
    const QString tage = CalcTage(p.Days);
    p.VonBis = hours.isEmpty() ? tage : hours + u' ' + tage;
    p.Cent = QString::fromLatin1(cent);
    p.Takt = QString::fromLatin1(takt);
    p.Einwahl = QString::fromLatin1(einwahl);
    return p;
}

QString priceText(const std::optional<Extended>& cent)
{
    return cent ? WholeCallCentText(*cent) : QStringLiteral("(fällt heraus)");
}

// The fixture imported and opened once for all its cases, with its db.ini's holidays read.
class WholeCallOn2005 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        const QString dataDir = s_home->path() + QStringLiteral("/data/de");
        ImportCsv(QStringLiteral(KALVENTO_TEST_DATA "/csv/whole-call"), dataDir);
        ReadDbIniFrom(dataDir + QStringLiteral("/db.ini"));
        s_db = new TariffDatabase(s_home->path() + u'/', dataDir);
        s_db->OpenTariffDatabase();
        s_engine = new TarifEngine(*s_db);
    }
    static void TearDownTestSuite()
    {
        delete s_engine;
        delete s_db;
        delete s_home;
        ReadDbIniFrom(QString());
    }

    // The answer for a call of the target starting at the time of the day, as the command line
    // asks it: the hour and the day range from the start.
    static TarifResult ask(int target, const QDate& day, const char* time, int seconds, bool rank = false)
    {
        TarifQuery q;
        q.Target = target;
        q.StartSecond = secondOfDay(time);
        q.Hour = q.StartSecond / 3600;
        q.DayRange = DayRangeOf(day);
        q.Seconds = seconds;
        q.RankByWholeCall = rank;
        return s_engine->ListTarifs(q, day);
    }

    static inline QTemporaryDir* s_home = nullptr;
    static inline TariffDatabase* s_db = nullptr;
    static inline TarifEngine* s_engine = nullptr;
};

} // namespace

TEST_F(WholeCallOn2005, PricesTheCallUnitByUnit)
{
    // Tariffs: 5 Tele2 (Fern), 18 Telekom (Fern), 36 fon4U (60/240 s), 52 01071 (Fern),
    // 58 3U (Ort, 1/1 s), 80 010023 (Fern, 7 ct set-up).
    const QDate friday(2005, 3, 11);
    const QDate beforeGoodFriday(2005, 3, 24); // 25.03.05 is a holiday of db.ini
    const struct
    {
        const char* tarifId;
        int target;
        QDate day;
        const char* start;
        int seconds;
        const char* cent;
    } cases[] = {
        // The unit begun at 17:59:30 is charged in full at the day price; from 18:00:30 1.10 ct.
        {"52", 1, kMonday, "17:59:30", 60, "2.5000"},
        {"52", 1, kMonday, "17:59:30", 61, "3.6000"},
        {"52", 1, kMonday, "17:59:30", 121, "4.7000"},
        {"52", 1, kMonday, "17:40:00", 3600, "94.0000"}, // 20 x 2.50 + 40 x 1.10
        {"52", 1, kMonday, "17:30:00", 3604, "109.1000"},
        // Four periods: 30 min at 1.60, 3 h at 2.50, 1 h at 1.10, 30 min at 0.80.
        {"52", 1, kMonday, "14:30:00", 5 * 3600, "588.0000"},
        // A day: every weekday period once; from Friday noon into Saturday's prices.
        {"52", 1, kMonday, "00:00:00", 86400, "1818.0000"},
        {"52", 1, friday, "12:00:00", 86400, "1620.0000"},
        // 60/240 s: no new first increment after 20:00.
        {"36", 1, kMonday, "19:58:00", 300, "14.5000"},
        {"36", 1, kMonday, "19:58:00", 301, "23.3000"},
        {"36", 1, kMonday, "19:59:00", 61, "11.7000"},
        {"80", 1, kMonday, "17:59:00", 121, "16.3000"}, // 7.0 + 5.5 + 1.9 + 1.9: set-up once
        {"58", 0, kMonday, "17:59:30", 61, "1.9198"},   // 30 s at 1.99, 31 s at 1.79
        {"58", 0, kMonday, "17:00:00", 1, "0.0332"},
        {"52", 1, kMonday, "17:00:00", 1, "2.5000"},
        // Midnight into Saturday, and into a holiday of db.ini: priced like Sunday.
        {"5", 1, friday, "23:59:00", 120, "3.1800"},
        {"5", 1, beforeGoodFriday, "23:59:00", 120, "3.1800"},
        {"5", 1, kMonday, "23:59:00", 120, "2.9600"},
        // Every period at its own price unrounded, not at the 2.99 ct the row shows for 2.9928:
        // the same minute costs the same wherever the call began.
        {"18", 1, kMonday, "17:59:00", 120, "11.9828"},
        {"18", 1, kMonday, "17:30:00", 3600, "359.4840"}, // 30 x 8.99 + 30 x 2.9928
        {"18", 1, kMonday, "18:00:00", 60, "2.9928"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2 from %3 for %4 s")
                         .arg(QLatin1String(c.tarifId), c.day.toString(Qt::ISODate), QLatin1String(c.start))
                         .arg(c.seconds)
                         .toStdString());
        const TarifResult r = ask(c.target, c.day, c.start, c.seconds);
        const auto row = std::find_if(r.Rows.begin(), r.Rows.end(), [&](const TarifRow& x) {
            return x.TarifID == QLatin1String(c.tarifId);
        });
        ASSERT_NE(row, r.Rows.end());
        EXPECT_EQ(row->WholeCallCent.value_or(QStringLiteral("null")), QString::fromUtf8(c.cent));
    }
}

TEST_F(WholeCallOn2005, RanksByTheWholeCallAndLeavesTheStartPeriodAnswerAlone)
{
    // From 17:40 for an hour the start-period ranking puts Tele2 (4.60 ct all hour) before
    // 010023 (5.50 ct and 7 ct set-up); the whole call of 010023 pays 5.50 ct for 20 minutes only.
    const TarifResult plain = ask(1, kMonday, "17:40:00", 3600);
    const TarifResult ranked = ask(1, kMonday, "17:40:00", 3600, true);
    QStringList order, prices;
    for (const TarifRow& r : ranked.Rows) {
        order << r.TarifID;
        prices << *r.WholeCallCent;
    }
    EXPECT_EQ(order.join(u' '), QStringLiteral("52 36 80 5 18"));
    EXPECT_EQ(prices.join(u' '), QStringLiteral("94.0000 176.9000 193.0000 276.0000 299.5120"));
    QStringList startOrder;
    for (const TarifRow& r : plain.Rows)
        startOrder << r.TarifID;
    EXPECT_EQ(startOrder.join(u' '), QStringLiteral("52 36 5 80 18"));
    ASSERT_TRUE(ranked.Comparison);
    EXPECT_EQ(ranked.ComparisonTarifID, QStringLiteral("18"));
    EXPECT_EQ(ranked.Comparison->WholeCallCent, ranked.Rows.back().WholeCallCent);

    // The start-period columns are those of the plain answer, row for row.
    ASSERT_EQ(plain.Rows.size(), ranked.Rows.size());
    for (const TarifRow& r : ranked.Rows) {
        const auto same = std::find_if(plain.Rows.begin(), plain.Rows.end(),
                                       [&](const TarifRow& x) { return x.TarifID == r.TarifID; });
        ASSERT_NE(same, plain.Rows.end());
        EXPECT_EQ(same->Euro, r.Euro);
        EXPECT_EQ(same->SortKey, r.SortKey);
        EXPECT_EQ(same->WholeCallCent, r.WholeCallCent);
    }

    // Without a start nothing of the whole call shows, and the answer is the ranking's.
    TarifQuery q;
    q.Target = 1;
    q.Hour = 17;
    q.DurationIndex = 5;
    const TarifResult before = s_engine->ListTarifsBySql(q, kMonday);
    const TarifResult now = s_engine->ListTarifs(q, kMonday);
    ASSERT_EQ(before.Rows.size(), now.Rows.size());
    for (std::size_t i = 0; i < now.Rows.size(); ++i) {
        EXPECT_EQ(now.Rows[i].TarifID, before.Rows[i].TarifID);
        EXPECT_EQ(now.Rows[i].SortKey, before.Rows[i].SortKey);
        EXPECT_FALSE(now.Rows[i].WholeCallCent);
    }
}

TEST_F(WholeCallOn2005, ExactSecondsPriceTheStartPeriodAsTheSqlRanking)
{
    TarifQuery q;
    q.Target = 1;
    q.Hour = 18;
    for (const int seconds : {1, 59, 61, 184, 3601, 86400}) {
        q.Seconds = seconds;
        const TarifResult prepared = s_engine->ListTarifs(q, kMonday);
        const TarifResult bySql = s_engine->ListTarifsBySql(q, kMonday);
        ASSERT_EQ(prepared.Rows.size(), bySql.Rows.size());
        for (std::size_t i = 0; i < bySql.Rows.size(); ++i) {
            EXPECT_EQ(prepared.Rows[i].TarifID, bySql.Rows[i].TarifID) << seconds;
            EXPECT_EQ(prepared.Rows[i].Euro, bySql.Rows[i].Euro) << seconds;
            EXPECT_EQ(prepared.Rows[i].SortKey, bySql.Rows[i].SortKey) << seconds;
        }
    }
    // 01071 from 18:00 at 1.10 ct per minute for 184 s bills 240 s.
    q.Seconds = 184;
    const TarifResult r = s_engine->ListTarifsBySql(q, kMonday);
    const auto row =
        std::find_if(r.Rows.begin(), r.Rows.end(), [](const TarifRow& x) { return x.TarifID == u"52"; });
    ASSERT_NE(row, r.Rows.end());
    EXPECT_EQ(row->SortKey, QStringLiteral("0.044000000"));
}

TEST(WholeCall, ACallInOnePeriodCostsTheStartPeriodPrice)
{
    // The ranking's worked prices, as a whole call in one period that covers the day: the very
    // same extended value, in cent.
    const struct
    {
        const char* cent;
        const char* takt;
        const char* einwahl;
        int seconds;
    } cases[] = {
        {"1.49", "60/1", "", 56},       {"1.49", "60/1", "", 184},  {"1.49", "60/60", "", 184},
        {"1.49", "60/60", "5.00", 184}, {"1.50", "60/1", "", 3604}, {"2.00", "30/20", "", 56},
        {"1.49", "1/1", "", 904},       {"0.00", "60/60", "", 56},  {"1.45", "60/60", "", 596},
        {"1.49", "60/0", "", 184},      {"1.49", "60", "", 86400},  {"2.2", "60/240", "", 7201},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cent) + " " + c.takt + " " + std::to_string(c.seconds));
        TarifRow row;
        row.Cent = QString::fromLatin1(c.cent);
        row.Takt = QString::fromLatin1(c.takt);
        row.Einwahl = QString::fromLatin1(c.einwahl);
        const std::optional<Extended> whole = WholeCallCent(kMonday, secondOfDay("13:17:05"), c.seconds,
                                                            {period(0, 0, "", c.cent, c.takt, c.einwahl)});
        ASSERT_TRUE(whole);
        EXPECT_TRUE(*whole / Extended(100) == *RowCost(row, c.seconds));
    }
}

TEST(WholeCall, PeriodsSetUpAndGaps)
{
    // Weekdays only from 8 to 18 at 2.00 ct, 18 to 8 at 1.00 ct with a set-up charge of 5 ct.
    const std::vector<CallPeriod> day = {period(8, 18, "MoDiMiDoFr", "2.00", "60/60"),
                                         period(18, 8, "MoDiMiDoFr", "1.00", "60/60", "5.00")};
    // A period of 30 s units followed by one of 60 s units.
    const std::vector<CallPeriod> steps = {period(0, 18, "", "6.00", "30/30"),
                                           period(18, 24, "", "1.20", "60/60")};
    // Two periods in force at once: the row's own applies while it can.
    const std::vector<CallPeriod> overlap = {period(0, 0, "", "2.00", "60/60"),
                                             period(8, 18, "MoDiMiDoFr", "1.00", "60/60")};
    const std::vector<CallPeriod> unpriced = {period(0, 18, "", "2.00", "60/60"),
                                              period(18, 24, "", "1.00", "?/?")};
    const QDate saturday(2005, 3, 12);
    const struct
    {
        const char* name;
        const std::vector<CallPeriod>& periods;
        std::size_t preferred;
        QDate day;
        const char* start;
        int seconds;
        const char* cent;
    } cases[] = {
        // The set-up charge is that of the period the call starts in, once.
        {"day into evening", day, 0, kMonday, "17:59:00", 120, "3.0000"},
        {"evening into day", day, 1, kMonday, "07:59:00", 120, "8.0000"},
        {"evening across midnight", day, 1, kMonday, "23:30:00", 3600, "65.0000"},
        // A weekend has no period: the tariff drops out, at the start and within the call.
        {"into the weekend", day, 1, QDate(2005, 3, 11), "23:59:00", 120, "(fällt heraus)"},
        {"on the weekend", day, 0, saturday, "10:00:00", 60, "(fällt heraus)"},
        {"unpriced period", unpriced, 0, kMonday, "17:59:00", 120, "(fällt heraus)"},
        {"unpriced period not reached", unpriced, 0, kMonday, "17:58:00", 120, "4.0000"},
        // At e = 30 s the 60/60 period's first increment is still running: one 60 s unit.
        {"first increment of the new period", steps, 0, kMonday, "17:59:30", 60, "4.2000"},
        {"next increments after a boundary", steps, 0, kMonday, "17:59:00", 121, "8.4000"},
        {"own period first", overlap, 1, kMonday, "17:59:00", 120, "3.0000"},
        {"the first that applies", overlap, 0, kMonday, "17:59:00", 120, "4.0000"},
        {"other period at the start", overlap, 1, saturday, "17:59:00", 120, "4.0000"},
        {"a whole day", day, 0, kMonday, "00:00:00", 86400, "2045.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(priceText(WholeCallCent(c.day, secondOfDay(c.start), c.seconds, c.periods, c.preferred)),
                  QString::fromUtf8(c.cent));
    }
    // Lengths outside 1 s to a day and starts outside the day are no call.
    EXPECT_FALSE(WholeCallCent(kMonday, 0, 0, day, 0));
    EXPECT_FALSE(WholeCallCent(kMonday, 0, 86401, day, 0));
    EXPECT_FALSE(WholeCallCent(kMonday, 86400, 60, day, 0));
}
