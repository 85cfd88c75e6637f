// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtPrint.h"
#include "TestDb.h"
#include "engine/TarifEngine.h"
#include "report/ReportHost.h"
#include "report/TfrmReport.h"
#include "tariffdb/TariffDatabase.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

const QDate kToday(2026, 12, 14); // a Monday

// Takes one field of every record, through a pointer to member, in the table's record order.
QStringList column(const ReportTable& t, QString tReportRec::*field)
{
    QStringList out;
    for (const auto& r : t.records())
        out << r.*field;
    return out;
}

// Ortsnetz: four offers whose order at 15 minutes differs from their order at one minute, a
// 0190 prefix that is the cheapest of all, an offer valid only from 6 to 8 on weekdays and a
// weekend offer with a long provider name and a long period text. Fern: one offer on weekdays
// from 8 to 18. Mobil: one offer of more than 100 cents per minute.
class ReportData : public ::testing::Test
{
protected:
    // The second argument of tarif names the provider id. In period, the first three values are
    // the price per minute and the first and later increments, and the last two pair column names
    // with values. Tariff 20 gives Ortsnetz 0 and Fern 1, so it appears only in the Fern table.
    void SetUp() override
    {
        d.provider(1, QStringLiteral("Deutsche Telekom"));
        d.provider(2, QStringLiteral("Sparwahl"));
        d.provider(3, QStringLiteral("Fernsprecher Nordwestland"));
        d.provider(4, QStringLiteral("Premium"));
        d.tarif(10, 2, QStringLiteral("01010"));
        d.period(10, QStringLiteral("1.0"), QStringLiteral("60"), QStringLiteral("60"));
        d.tarif(11, 1, QStringLiteral("01011"));
        d.period(11, QStringLiteral("2.0"), QStringLiteral("60"), QStringLiteral("60"));
        d.tarif(12, 3, QStringLiteral("01012"));
        d.period(12, QStringLiteral("0.05"), QStringLiteral("60"), QStringLiteral("60"),
                 QStringLiteral("VonH, BisH, Mo, Di, Mi, Do, Fr"), QStringLiteral("6, 8, 1, 1, 1, 1, 1"));
        d.tarif(13, 4, QStringLiteral("0190123"));
        d.period(13, QStringLiteral("0.1"), QStringLiteral("60"), QStringLiteral("60"));
        // 900 s first increment: dear for one minute, cheap for fifteen.
        d.tarif(14, 2, QStringLiteral("01014"));
        d.period(14, QStringLiteral("0.5"), QStringLiteral("900"), QStringLiteral("60"));
        d.tarif(15, 3, QStringLiteral("01015"));
        // The days listed here are Mo, Di, Mi, Do, Sa and So; later the weekend record shows this
        // days text cut to "9-13 MoDiMiDoSa", so So is dropped.
        d.period(15, QStringLiteral("0.2"), QStringLiteral("60"), QStringLiteral("60"),
                 QStringLiteral("VonH, BisH, Mo, Di, Mi, Do, Sa, So"),
                 QStringLiteral("9, 13, 1, 1, 1, 1, 1, 1"));
        d.tarif(20, 2, QStringLiteral("01020"), QStringLiteral("Ortsnetz, Fern"), QStringLiteral("0, 1"));
        d.period(20, QStringLiteral("1.5"), QStringLiteral("60"), QStringLiteral("1"),
                 QStringLiteral("VonH, BisH, Mo, Di, Mi, Do, Fr"), QStringLiteral("8, 18, 1, 1, 1, 1, 1"));
        d.tarif(30, 2, QStringLiteral("01030"), QStringLiteral("Ortsnetz, Mobil"), QStringLiteral("0, 1"));
        d.period(30, QStringLiteral("123.45"), QStringLiteral("60"), QStringLiteral("60"));

        db = std::make_unique<TariffDatabase>(d.programDir(), d.dataDir());
        db->OpenTariffDatabase();
        engine = std::make_unique<TarifEngine>(*db);
    }

    TestDataDir d;
    std::unique_ptr<TariffDatabase> db;
    std::unique_ptr<TarifEngine> engine;
    // One report object per test; the second test collects twice into it, and its record ids keep
    // counting.
    TfrmReport report;
};

} // namespace

// Each target gets five bands of three rows. In the weekday bands the order at 15 minutes is
// 0190123 at 0.1 ct/min, then 01014 at 0.5 ct/min, whose 900 s first increment covers the whole
// call, then 01010 at 1.0 ct/min.
TEST_F(ReportData, FifteenRecordsPerTargetInBandAndRankOrder)
{
    // The host's own selection (one minute, Mobilfunk, weekend) must not leak into the report.
    TarifQuery own;
    own.Target = 2;
    own.DurationIndex = 0;
    own.Hour = 3;
    own.DayRange = 1;
    PlainReportHost host(own);
    report.CollectReportData(*engine, host, kToday);

    const QStringList weekday = {"0190123", "01014", "01010"};
    const QStringList ortsnetz =
        weekday + weekday + weekday + weekday + QStringList{"0190123", "01015", "01014"};
    EXPECT_EQ(column(report.TblReportO(), &tReportRec::Tarifname), ortsnetz);

    // 01020 fills only the first two bands, 8 to 12 and 12 to 18 on weekdays. The other rows stay
    // empty strings, not absent.
    const QStringList fernBand = {"01020", "", ""};
    const QStringList none = {"", "", ""};
    EXPECT_EQ(column(report.TblReportF(), &tReportRec::Tarifname), fernBand + fernBand + none + none + none);
    // 01030 has no time limits, so it leads every band.
    const QStringList mobilBand = {"01030", "", ""};
    EXPECT_EQ(column(report.TblReportM(), &tReportRec::Tarifname),
              mobilBand + mobilBand + mobilBand + mobilBand + mobilBand);

    for (int t = 0; t < 3; ++t) {
        SCOPED_TRACE(t);
        const auto& recs = report.table(t).records();
        ASSERT_EQ(recs.size(), 15u);
        // Ids run from 1 to 15 and TimeIdx is the band: k = 0 to 2 gives 1, and k = 14 gives 5.
        for (int k = 0; k < 15; ++k) {
            EXPECT_EQ(recs[k].ID, k + 1);
            EXPECT_EQ(recs[k].TimeIdx, k / 3 + 1);
            EXPECT_TRUE(recs[k].CostTotal.isEmpty());
        }
    }
    // The host's query is restored once, so its own DurationIndex 0 is back after the collection.
    EXPECT_EQ(host.Restores, 1);
    EXPECT_EQ(host.Query.DurationIndex, 0);

    // The copied texts, cut to their fields; a price of 100 cents and more keeps its digits.
    const tReportRec& weekend = report.TblReportO().records()[13];
    EXPECT_EQ(weekend.Provider, QStringLiteral("Fernsprecher Nordwes"));
    EXPECT_EQ(weekend.FromTo, QStringLiteral("9-13 MoDiMiDoSa"));
    EXPECT_EQ(weekend.CentMin, QStringLiteral("0.20"));
    EXPECT_EQ(weekend.Takt, QStringLiteral("60/60"));
    const tReportRec& fern = report.TblReportF().records()[0];
    EXPECT_EQ(fern.Provider, QStringLiteral("Sparwahl"));
    // A run of consecutive weekdays is shown as a range, Mo-Fr.
    EXPECT_EQ(fern.FromTo, QStringLiteral("8-18 Mo-Fr"));
    EXPECT_EQ(fern.CentMin, QStringLiteral("1.50"));
    EXPECT_EQ(fern.Takt, QStringLiteral("60/1"));
    EXPECT_EQ(report.TblReportM().records()[0].CentMin, QStringLiteral("123.45"));
    const tReportRec& missing = report.TblReportF().records()[1];
    EXPECT_TRUE(missing.Tarifname.isEmpty() && missing.Provider.isEmpty() && missing.FromTo.isEmpty() &&
                missing.CentMin.isEmpty() && missing.Takt.isEmpty());
}

// With Exclude0190 set on the host's query, 0190123 drops out and 01011 at 2.0 ct/min moves up to
// third in each weekday band.
TEST_F(ReportData, ExclusionFollowsTheHostAndARunRefillsWithNewIds)
{
    TarifQuery own;
    own.Exclude0190 = true;
    PlainReportHost host(own);
    report.CollectReportData(*engine, host, kToday);
    const QStringList weekday = {"01014", "01010", "01011"};
    const QStringList expected =
        weekday + weekday + weekday + weekday + QStringList{"01015", "01014", "01010"};
    EXPECT_EQ(column(report.TblReportO(), &tReportRec::Tarifname), expected);

    // A second run replaces the records, still 15 of them, but their ids continue from 16 to 30.
    // The host is restored once per run.
    report.CollectReportData(*engine, host, kToday);
    EXPECT_EQ(column(report.TblReportO(), &tReportRec::Tarifname), expected);
    ASSERT_EQ(report.TblReportO().records().size(), 15u);
    EXPECT_EQ(report.TblReportO().records().front().ID, 16);
    EXPECT_EQ(report.TblReportO().records().back().ID, 30);
    EXPECT_EQ(host.Restores, 2);
}

// The table covers the three domestic targets only: a window searching abroad hands it neither its
// target nor its destination.
TEST_F(ReportData, AWindowAbroadStillGetsTheDomesticTable)
{
    TarifQuery own;
    own.Target = kTargetAbroad;
    own.Destination = QStringLiteral("905321234567");
    PlainReportHost host(own);
    std::vector<TarifQuery> asked;
    // Records each query the report asks for: 3 domestic targets times 5 bands gives 15.
    const TfrmReport::Search search = [&](const TarifQuery& q, const QDate& today) {
        asked.push_back(q);
        return engine->ListTarifs(q, today);
    };
    report.CollectReportData(search, host, kToday);
    ASSERT_EQ(asked.size(), 15u);
    for (const TarifQuery& q : asked) {
        // Each query keeps its target in the range 0 up to but not including kTargetAbroad,
        // whatever target the host had.
        EXPECT_GE(q.Target, 0);
        EXPECT_LT(q.Target, kTargetAbroad);
        EXPECT_TRUE(q.Destination.isEmpty());
    }
    EXPECT_EQ(report.TblReportF().records()[0].Tarifname, QStringLiteral("01020"));
}

TEST_F(ReportData, AFailingSearchStillHandsTheHostBack)
{
    PlainReportHost host;
    // With the tables closed, the search throws, and the host must still be restored exactly once.
    db->CloseTables();
    EXPECT_ANY_THROW(report.CollectReportData(*engine, host, kToday));
    EXPECT_EQ(host.Restores, 1);
}

TEST(ReportTables, CaptionsOfTheTimeBands)
{
    // Bands 1 to 5 have captions starting with a blank; 0 and 6 are outside the range and give
    // empty text.
    EXPECT_EQ(CalcTimeScale(1), QStringLiteral(" Werktags 8 - 12 Uhr"));
    EXPECT_EQ(CalcTimeScale(3), QStringLiteral(" Werktags 18 - 0 Uhr"));
    EXPECT_EQ(CalcTimeScale(5), QStringLiteral(" Wochenende & Feiertage"));
    EXPECT_TRUE(CalcTimeScale(0).isEmpty());
    EXPECT_TRUE(CalcTimeScale(6).isEmpty());
}

TEST(ReportFooter, BannerOfSlotZero)
{
    TestDataDir d;
    QImage png(468, 60, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(d.dataDir() + QStringLiteral("/ad.png"), "PNG"));
    // The expected result treats this file as a picture although its name says gif.
    ASSERT_TRUE(png.save(d.dataDir() + QStringLiteral("/named.gif"), "PNG")); // wrong extension, real picture
    d.writeFile(QStringLiteral("broken.png"), QByteArray("not a picture"));

    const struct
    {
        const char* what;
        bool active;
        const char* url;
        const char* file;
        bool image;
        bool text;
    } cases[] = {
        {"active with its picture", true, "http://x/ad.png", "ad.png", true, true},
        {"picture named by another format", true, "http://x/named.gif", "named.gif", true, true},
        {"inactive", false, "http://x/ad.png", "ad.png", false, false},
        {"file missing", true, "http://x/gone.png", "gone.png", false, true},
        {"file unreadable", true, "http://x/broken.png", "broken.png", false, true},
        {"no file name", true, "http://x/", "", false, true},
        {"no banner at all (missing section)", true, "", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The hint is expected whenever the slot is active and has a banner URL, even with no
        // picture. The picture is expected only when that file also holds a readable image.
        tBannerRec slot;
        slot.Active = c.active;
        slot.BannerURL = QString::fromLatin1(c.url);
        slot.Filename = QString::fromLatin1(c.file);
        slot.Hint = QStringLiteral("Jetzt wechseln");
        // Each case builds its own report, host, database and engine, so nothing from one banner
        // case carries over to the next.
        TfrmReport report;
        PlainReportHost host;
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        TarifEngine engine(db);
        TfrmReport::Inputs in;
        in.today = QDate(2026, 12, 14);
        in.bannerSlot0 = slot;
        in.dataDir = d.dataDir();
        const ReportPage page = report.Generate(engine, host, in);
        EXPECT_EQ(!page.BannerImage.isNull(), c.image);
        EXPECT_EQ(page.BannerText, c.text ? slot.Hint : QString());
    }
}
