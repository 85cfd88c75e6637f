// SPDX-License-Identifier: GPL-3.0-or-later
// Calls abroad on a small data set (tests/data/csv/abroad): provider "Weltruf" prices Turkey by
// country with 01055 and 01066, and Turkish mobile networks ("905") separately with 01055;
// 01055's country zone is cheaper by day (9 ct, 8-18) than at night (5 ct); "Deutsche Telekom"
// lists the country only. 01066's own mobile zone expired on 31.01.2005.
#include "QtPrint.h"
#include "engine/PreparedTarifs.h"
#include "engine/TarifEngine.h"
#include "engine/WholeCall.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/TariffDatabase.h"

#include <QTemporaryDir>
#include <QTime>
#include <gtest/gtest.h>

namespace {

const QDate kAbroadMonday(2005, 3, 7);                    // a Monday
const QString kLandline = QStringLiteral("902121234567"); // Istanbul
const QString kMobile = QStringLiteral("905321234567");

class Abroad : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_home = new QTemporaryDir;
        const QString dataDir = s_home->path() + QStringLiteral("/data/de");
        ImportCsv(QStringLiteral(KALVENTO_TEST_DATA "/csv/abroad"), dataDir);
        s_db = new TariffDatabase(s_home->path() + u'/', dataDir);
        s_db->OpenTariffDatabase();
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        delete s_home;
    }

    static TarifQuery query(const QString& digits, int hour, int durationIndex = 1)
    {
        TarifQuery q;
        q.Target = kTargetAbroad;
        q.Destination = digits;
        q.Hour = hour;
        q.DayRange = 0;
        q.DurationIndex = durationIndex;
        return q;
    }

    // "Vorwahl Euro" per row, cheapest first.
    static QStringList rows(const TarifResult& r)
    {
        QStringList out;
        for (const TarifRow& row : r.Rows)
            out << row.Vorwahl + u' ' + row.Euro +
                       (row.WholeCallCent ? u' ' + *row.WholeCallCent : QString());
        return out;
    }

    static inline QTemporaryDir* s_home = nullptr;
    static inline TariffDatabase* s_db = nullptr;
};

} // namespace

TEST_F(Abroad, EachDialPrefixServesByItsLongestZielAndPricesAsAtHome)
{
    ASSERT_TRUE(s_db->hasDestinations());
    // 184 s: 60/1 bills 184 s, 60/60 bills 240 s.
    const struct
    {
        const char* what;
        QString digits;
        int hour;
        QStringList expected;
    } cases[] = {
        // 01055 by its country zone: 184 s x 9 ct/60 = 27.6 ct; 01066 4 x 12 ct; 01033 4 x 20 ct.
        {"landline by day", kLandline, 17, {"01055 0.28", "01066 0.48", "01033 0.80"}},
        // At night 01055's zone costs 5 ct: 184 x 5 / 60 = 15.33 ct.
        {"landline at night", kLandline, 20, {"01055 0.15", "01066 0.48", "01033 0.80"}},
        // The mobile number: 01055 by its own "905" zone (184 x 30 / 60 = 92 ct), not by its
        // cheaper country zone; 01066 and 01033 list no valid "905" and price by the country.
        {"mobile", kMobile, 17, {"01066 0.48", "01033 0.80", "01055 0.92"}},
        // A destination chosen without a number: its Ziel alone.
        {"Ziel 905", QStringLiteral("905"), 17, {"01066 0.48", "01033 0.80", "01055 0.92"}},
        {"Ziel 90", QStringLiteral("90"), 17, {"01055 0.28", "01066 0.48", "01033 0.80"}},
        // Listed, but served by nobody; not listed at all; not digits.
        {"UK", QStringLiteral("442071234567"), 17, {}},
        {"USA", QStringLiteral("12125551234"), 17, {}},
        {"empty", QString(), 17, {}},
    };
    TarifEngine sql(*s_db);
    TarifEngine prepared(*s_db);
    prepared.Prepare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TarifQuery q = query(c.digits, c.hour);
        const TarifResult bySql = sql.ListTarifsBySql(q, kAbroadMonday);
        EXPECT_EQ(rows(bySql), c.expected);
        EXPECT_EQ(rows(prepared.ListTarifs(q, kAbroadMonday)), c.expected);
        // The comparison row is the Telekom's offer for the destination.
        EXPECT_EQ(bySql.Comparison.has_value(), !c.expected.isEmpty());
        if (bySql.Comparison) {
            EXPECT_EQ(bySql.Comparison->Euro, QStringLiteral("0.80"));
        }
    }
    // A domestic target never meets the tariffs abroad.
    TarifQuery home = query(kLandline, 17);
    home.Target = 1;
    EXPECT_EQ(rows(sql.ListTarifsBySql(home, kAbroadMonday)), QStringList{QStringLiteral("01077 0.06")});
    // Before 01066's mobile zone expired it served 01066's calls to mobile networks: 4 x 1 ct.
    EXPECT_EQ(rows(sql.ListTarifsBySql(query(kMobile, 17), QDate(2005, 1, 31))),
              (QStringList{"01066 0.04", "01033 0.80", "01055 0.92"}));
    EXPECT_EQ(rows(prepared.ListTarifs(query(kMobile, 17), QDate(2005, 1, 31))),
              (QStringList{"01066 0.04", "01033 0.80", "01055 0.92"}));
}

TEST_F(Abroad, TheWholeCallRunsIntoTheNightPeriod)
{
    // From 17:58:00 for 300 s on a Monday: 01055's country zone bills 120 s at 9 ct and 180 s at
    // 5 ct (18 + 15 ct); the mobile zone 300 s at 30 ct; 01066 5 x 12 ct; 01033 5 x 20 ct.
    TarifEngine engine(*s_db);
    for (const bool rank : {false, true}) {
        SCOPED_TRACE(rank);
        TarifQuery q = query(kLandline, 17);
        q.StartSecond = QTime(17, 58).msecsSinceStartOfDay() / 1000;
        q.Seconds = 300;
        q.RankByWholeCall = rank;
        EXPECT_EQ(rows(engine.ListTarifs(q, kAbroadMonday)),
                  (QStringList{"01055 0.45 33.0000", "01066 0.60 60.0000", "01033 1.00 100.0000"}));
        q.Destination = kMobile;
        EXPECT_EQ(rows(engine.ListTarifs(q, kAbroadMonday)),
                  (QStringList{"01066 0.60 60.0000", "01033 1.00 100.0000", "01055 1.50 150.0000"}));
    }
}

TEST_F(Abroad, DestinationsByLongestZielWithTheirOffers)
{
    TarifEngine engine(*s_db);
    const struct
    {
        QString digits;
        const char* ziel; // empty: none
        const char* name;
    } cases[] = {{kLandline, "90", "Türkei"},
                 {kMobile, "905", "Türkei Mobilfunk"},
                 {QStringLiteral("90"), "90", "Türkei"},
                 {QStringLiteral("447700900123"), "44", "Großbritannien"},
                 {QStringLiteral("12125551234"), "", ""},
                 {QStringLiteral("9"), "", ""}};
    for (const bool prepared : {false, true}) {
        if (prepared)
            engine.Prepare();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.digits.toStdString() + (prepared ? " prepared" : " sql"));
            const auto d = engine.FindDestination(c.digits);
            EXPECT_EQ(d ? d->Ziel : QString(), QString::fromUtf8(c.ziel));
            EXPECT_EQ(d ? d->Name : QString(), QString::fromUtf8(c.name));
        }
    }
    QStringList listed;
    for (const Destination& d : engine.ListDestinations(query(QString(), 12), kAbroadMonday))
        listed << QStringLiteral("%1 %2 %3").arg(d.Ziel, d.Name).arg(d.Offers);
    EXPECT_EQ(listed, (QStringList{"44 Großbritannien 0", "90 Türkei 3", "905 Türkei Mobilfunk 3"}));
}

TEST_F(Abroad, ASavedPreparedSetKeepsTheDestinations)
{
    const PreparedTarifs made(*s_db);
    const auto loaded = PreparedTarifs::load(made.save());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->save(), made.save());
    EXPECT_EQ(rows(loaded->search(query(kMobile, 17), kAbroadMonday)),
              (QStringList{"01066 0.48", "01033 0.80", "01055 0.92"}));
    EXPECT_EQ(loaded->findDestination(kMobile)->Name, QStringLiteral("Türkei Mobilfunk"));
}
