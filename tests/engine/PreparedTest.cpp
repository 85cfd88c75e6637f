// SPDX-License-Identifier: GPL-3.0-or-later
// The prepared search against the search by SQL: the same answers, row for row and text for
// text, over every combination of the query's fields, and after the data set is replaced.
#include "QtPrint.h"
#include "TestDb.h"
#include "engine/PreparedTarifs.h"
#include "engine/PreparedTarifsCache.h"
#include "engine/TarifEngine.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/TariffDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// The first difference between two results, or an empty text.
QString difference(const TarifResult& a, const TarifResult& b)
{
    if (a.Rows.size() != b.Rows.size())
        return QStringLiteral("%1 rows against %2").arg(a.Rows.size()).arg(b.Rows.size());
    const auto rowDiff = [](const TarifRow& x, const TarifRow& y) {
        for (int k = 0; k < TarifRow::kColumns; ++k) {
            if (x.column(k) != y.column(k) || x.column(k).isNull() != y.column(k).isNull())
                return QStringLiteral("column %1: '%2' against '%3'").arg(k).arg(x.column(k), y.column(k));
        }
        if (x.Remark != y.Remark)
            return QStringLiteral("remark");
        return QString();
    };
    for (std::size_t i = 0; i < a.Rows.size(); ++i) {
        if (const QString d = rowDiff(a.Rows[i], b.Rows[i]); !d.isEmpty())
            return QStringLiteral("row %1 %2").arg(i).arg(d);
    }
    if (a.Comparison.has_value() != b.Comparison.has_value())
        return QStringLiteral("comparison present on one side only");
    if (a.Comparison)
        return rowDiff(*a.Comparison, *b.Comparison);
    return QString();
}

struct Totals
{
    int questions = 0;
    std::size_t rows = 0;
    int withComparison = 0;
};

// Every target, duration, hour, day range and 0190 choice, with a value outside the range for
// each (-1 stands for every other: the engine tells no two of them apart), for each day and area
// code given; stops at the first difference.
using Answer = std::function<TarifResult(const TarifQuery&, const QDate&)>;

Totals compareAll(TarifEngine& engine, const QList<std::pair<QDate, QString>>& daysAndAreaCodes,
                  const Answer& answer = nullptr)
{
    Totals t;
    engine.Prepare();
    for (const auto& [today, area] : daysAndAreaCodes) {
        TarifQuery q;
        q.CallerAreaCode = area;
        for (q.Target = -1; q.Target <= 2; ++q.Target) {
            for (q.DurationIndex = -1; q.DurationIndex <= 5; ++q.DurationIndex) {
                for (q.Hour = -1; q.Hour <= 24; ++q.Hour) {
                    for (q.DayRange = -1; q.DayRange <= 2; ++q.DayRange) {
                        for (const bool exclude : {false, true}) {
                            q.Exclude0190 = exclude;
                            const TarifResult prepared =
                                answer ? answer(q, today) : engine.ListTarifs(q, today);
                            const QString d = difference(prepared, engine.ListTarifsBySql(q, today));
                            if (!d.isEmpty()) {
                                ADD_FAILURE()
                                    << d.toStdString() << " for target " << q.Target << " duration "
                                    << q.DurationIndex << " hour " << q.Hour << " day " << q.DayRange
                                    << " exclude " << exclude << " area '" << area.toStdString() << "' on "
                                    << today.toString(Qt::ISODate).toStdString();
                                return t;
                            }
                            ++t.questions;
                            t.rows += prepared.Rows.size();
                            t.withComparison += prepared.Comparison ? 1 : 0;
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(engine.isPrepared());
    return t;
}

// Tariffs and periods drawn at random (fixed seed) over the values that steer a search:
// targets, registration, visibility, premium and look-alike prefixes, validity on and around
// the days asked, regional schemes, hours past midnight and out of range, every weekday set,
// missing and odd increments, empty and equal prices (ties), several providers including the
// comparison provider, and a provider that does not exist.
void generate(const TestDataDir& d)
{
    std::mt19937 rnd(20050307);
    const auto pick = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    d.provider(1, QStringLiteral("Deutsche Telekom"));
    d.provider(2, QStringLiteral("Sparwahl"));
    d.provider(3, QStringLiteral("Fernruf"));
    d.provider(4, QStringLiteral("deutsche telekom"));
    d.exec(AreaCodeTableDef(), QStringLiteral("INSERT INTO areacode VALUES (1, ''), (1, '089'), (2, '030'), "
                                              "(2, '089'), (0, '0711'), (NULL, '040'), (3, NULL), "
                                              "('x', '030'), (3, X'303839')"));
    const QStringList prefixes = {"01010", "0190", "01908812", "09001234", "01090",
                                  "010",   "0900", "01013",    "NULL"};
    // Besides dates: digits alone (which the column keeps as text), a blob and a date with a time.
    const QStringList dates = {"NULL",         "''",           "'2005-03-06'",
                               "'2005-03-07'", "'2005-03-08'", "'2026-12-14'",
                               "20050307",     "X'32303035'",  "'2005-03-07 12:00'"};
    const QStringList bools = {"0", "1", "NULL"};
    const QStringList prices = {"1.49", "1.5", "0", "2", "1.45", "NULL", "0.99", "12.5", "1.4949", "-1"};
    const QStringList takts = {"60", "1", "30", "0", "NULL", "60.5", "20"};
    const QStringList hours = {"0", "8", "18", "9", "24", "5", "22", "NULL", "-3", "130", "6"};
    QStringList tarife, tarifedt;
    for (int id = 1; id <= 160; ++id) {
        const QString validFrom = dates[pick(dates.size())];
        const QString validTo = pick(3) == 0 ? dates[pick(dates.size())] : QStringLiteral("NULL");
        const QString prefix = prefixes[pick(prefixes.size())];
        const QStringList v{
            QString::number(id),
            QString::number(1 + pick(5)),
            prefix == u"NULL" ? prefix : u'\'' + prefix + u'\'',
            QStringLiteral("'T%1'").arg(pick(40)), // names repeat: the order falls back to the ID
            pick(8) == 0 ? bools[pick(3)] : QStringLiteral("1"),
            pick(8) == 0 ? bools[pick(3)] : QStringLiteral("0"),
            bools[pick(3)],
            bools[pick(3)],
            bools[pick(3)],
            bools[pick(3)],
            pick(2) ? QStringLiteral("1") : bools[pick(3)],
            pick(5) == 0   ? QStringLiteral("NULL")
            : pick(9) == 0 ? QStringLiteral("'x'")
                           : QString::number(pick(4)),
            validFrom,
            validTo,
            pick(3) == 0 ? QStringLiteral("'  '") : QStringLiteral("'Info %1'").arg(id)};
        tarife << u'(' + v.join(QStringLiteral(", ")) + u')';
        for (int n = pick(5); n > 0; --n) {
            QStringList v{QString::number(id), prices[pick(prices.size())],
                          pick(3) == 0 ? QStringLiteral("NULL") : QStringLiteral("9.9")};
            for (int day = 0; day < 7; ++day)
                v << bools[pick(3)];
            v << hours[pick(hours.size())] << hours[pick(hours.size())] << takts[pick(takts.size())]
              << takts[pick(takts.size())] << (pick(10) == 0 ? QStringLiteral("0") : QStringLiteral("1"));
            tarifedt << u'(' + v.join(QStringLiteral(", ")) + u')';
        }
    }
    d.exec(TarifeTableDef(),
           QStringLiteral("INSERT INTO Tarife (ID, AnbieterID, Vorwahl, Bezeichnung, Visible, "
                          "Anmeldung, Ortsnetz, Fern, Mobil, Nah, Bundesweit, AreaSheme, "
                          "ValidFrom, ValidTo, InfoText) VALUES %1")
               .arg(tarife.join(QStringLiteral(", "))));
    d.exec(TarifedtTableDef(),
           QStringLiteral("INSERT INTO Tarifedt (TarifID, KostenMin, KostenAufbau, Mo, Di, Mi, "
                          "Do, Fr, Sa, So, VonH, BisH, Takt1, Takt2, Visible) VALUES %1")
               .arg(tarifedt.join(QStringLiteral(", "))));
}

} // namespace

TEST(PreparedSearch, AnswersAsTheSqlSearchOnTheDemoData)
{
    QTemporaryDir home;
    const QString dataDir = home.path() + QStringLiteral("/data/de");
    ImportCsv(QStringLiteral(KALVENTO_TEST_DATA "/../../data/de"), dataDir);
    TariffDatabase db(home.path() + u'/', dataDir);
    db.OpenTariffDatabase();
    TarifEngine engine(db);
    const QDate today = QDate::currentDate();
    const Totals t = compareAll(engine, {{today, QString()}, {today, QStringLiteral("089")}});
    // The table asks real questions: answers with rows and with a comparison row.
    EXPECT_GT(t.rows, static_cast<std::size_t>(t.questions) * 5);
    EXPECT_GT(t.withComparison, t.questions / 4);
}

TEST(PreparedSearch, AnswersAsTheSqlSearchOnAGeneratedSet)
{
    TestDataDir d;
    generate(d);
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    TarifEngine engine(db);
    // Days on and next to the validity dates, area codes of a scheme, of two schemes, of the
    // empty scheme and of the scheme without a number.
    const Totals t = compareAll(engine, {{QDate(2005, 3, 7), QString()},
                                         {QDate(2005, 3, 8), QStringLiteral("089")},
                                         {QDate(2026, 12, 14), QStringLiteral("0711")},
                                         {QDate(2005, 3, 6), QStringLiteral("040")}});
    EXPECT_GT(t.rows, static_cast<std::size_t>(t.questions) * 3);
    EXPECT_GT(t.withComparison, 0);

    // More days and area codes than the engine keeps answers for: still the same answers.
    TarifQuery q;
    q.Hour = 10;
    for (int i = 0; i < 40; ++i) {
        q.CallerAreaCode = i % 2 ? QStringLiteral("089") : QStringLiteral("0%1").arg(i);
        const QDate today = QDate(2005, 3, 5).addDays(i % 5);
        ASSERT_EQ(difference(engine.ListTarifs(q, today), engine.ListTarifsBySql(q, today)), QString()) << i;
    }
}

TEST(PreparedSearch, FollowsAReopenedDataSet)
{
    TestDataDir d;
    d.provider(1, QStringLiteral("Deutsche Telekom"));
    d.provider(2, QStringLiteral("Sparwahl"));
    d.tarif(10, 1, QStringLiteral("01033"));
    d.tarif(11, 2, QStringLiteral("01011"));
    d.period(10, QStringLiteral("3.5"), QStringLiteral("60"), QStringLiteral("60"));
    d.period(11, QStringLiteral("2.5"), QStringLiteral("60"), QStringLiteral("60"));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    TarifEngine engine(db);
    const QDate today(2026, 12, 14);
    const TarifQuery q;
    engine.Prepare();
    TarifResult r = engine.ListTarifs(q, today);
    ASSERT_EQ(r.Rows.size(), 2u);
    EXPECT_EQ(r.Rows[0].TarifID, QStringLiteral("11"));

    // An installation: tables closed, files changed, tables reopened.
    db.CloseTables();
    EXPECT_FALSE(engine.isPrepared());
    EXPECT_THROW(engine.ListTarifs(q, today), SqliteError);
    d.exec(TarifedtTableDef(), QStringLiteral("UPDATE Tarifedt SET KostenMin = 1.25 WHERE TarifID = 10"));
    d.tarif(12, 2, QStringLiteral("01012"));
    d.period(12, QStringLiteral("1.75"), QStringLiteral("60"), QStringLiteral("60"));
    db.ReopenTables();

    for (int round = 0; round < 3; ++round) { // by SQL first, then prepared, then from memory
        SCOPED_TRACE(round);
        r = engine.ListTarifs(q, today);
        ASSERT_EQ(r.Rows.size(), 3u);
        EXPECT_EQ(r.Rows[0].TarifID, QStringLiteral("10"));
        EXPECT_EQ(r.Rows[0].Cent, QStringLiteral("1.25"));
        EXPECT_EQ(r.Rows[1].TarifID, QStringLiteral("12"));
        ASSERT_TRUE(r.Comparison);
        EXPECT_EQ(r.Comparison->Cent, QStringLiteral("1.25"));
    }
    EXPECT_TRUE(engine.isPrepared());
    EXPECT_GT(engine.PreparedBytes(), 0u);
}

TEST(PreparedSearch, ASavedDataSetAnswersAsTheSqlSearch)
{
    TestDataDir d;
    generate(d);
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    db.EnsureAreaCode();
    TarifEngine engine(db);
    const QByteArray bytes = PreparedTarifs(db).save();
    const std::unique_ptr<PreparedTarifs> loaded = PreparedTarifs::load(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->save(), bytes);
    const Totals t =
        compareAll(engine,
                   {{QDate(2005, 3, 7), QString()},
                    {QDate(2005, 3, 8), QStringLiteral("089")},
                    {QDate(2026, 12, 14), QStringLiteral("0711")},
                    {QDate(2005, 3, 6), QStringLiteral("040")},
                    {QDate(2005, 3, 7), QStringLiteral("030")}},
                   [&](const TarifQuery& q, const QDate& today) { return loaded->search(q, today); });
    EXPECT_GT(t.rows, static_cast<std::size_t>(t.questions) * 3);
}

TEST(PreparedSearch, LoadRefusesBytesThatAreNotAWholeSave)
{
    TestDataDir d;
    generate(d);
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    db.EnsureAreaCode();
    const QByteArray bytes = PreparedTarifs(db).save();
    ASSERT_TRUE(PreparedTarifs::load(bytes));
    EXPECT_FALSE(PreparedTarifs::load(QByteArray()));
    EXPECT_FALSE(PreparedTarifs::load(QByteArray(64, '\0')));
    EXPECT_FALSE(PreparedTarifs::load(bytes + 'x'));
    for (qsizetype size = 0; size < bytes.size(); size += 1 + size / 8)
        EXPECT_FALSE(PreparedTarifs::load(bytes.left(size))) << "cut to " << size;
    for (qsizetype at = 0; at < bytes.size(); at += 1 + at / 4) {
        QByteArray changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        EXPECT_FALSE(PreparedTarifs::load(changed)) << "byte " << at;
    }
}

TEST(PreparedSearch, TheCacheHoldsOnlyForTheFilesItWasPreparedFrom)
{
    TestDataDir d;
    generate(d);
    QTemporaryDir cacheDir;
    const TarifQuery q;
    const QDate today(2005, 3, 7);
    const auto prepare = [&] {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        db.EnsureAreaCode();
        PreparedTarifsCache(d.dataDir(), cacheDir.path()).store(PreparedTarifs(db));
        TarifEngine engine(db);
        return engine.ListTarifsBySql(q, today);
    };
    const auto cached = [&] { return PreparedTarifsCache(d.dataDir(), cacheDir.path()).load(); };

    EXPECT_FALSE(cached());
    const TarifResult expected = prepare();
    ASSERT_TRUE(cached());
    EXPECT_EQ(difference(cached()->search(q, today), expected), QString());

    // A table replaced by a copy of itself (another file, the same content) and one changed in
    // place: the cache no longer counts; preparing again renews it.
    const QString table = d.dataDir() + QStringLiteral("/Tarife.DAT");
    ASSERT_TRUE(QFile::copy(table, table + QStringLiteral(".copy")));
    ASSERT_TRUE(QFile::remove(table));
    ASSERT_TRUE(QFile::rename(table + QStringLiteral(".copy"), table));
    EXPECT_FALSE(cached());
    prepare();
    ASSERT_TRUE(cached());
    d.exec(TarifeTableDef(), QStringLiteral("UPDATE Tarife SET Vorwahl = '01099' WHERE ID = 1"));
    EXPECT_FALSE(cached());
    prepare();
    ASSERT_TRUE(cached());

    // A damaged cache file counts as none.
    const QString file = PreparedTarifsCache(d.dataDir(), cacheDir.path()).path();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
    f.seek(0);
    f.write(bytes);
    f.close();
    EXPECT_FALSE(cached());

    // Files that change between looking at them and storing: nothing is stored.
    ASSERT_TRUE(QFile::remove(file));
    {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        db.EnsureAreaCode();
        const PreparedTarifsCache cache(d.dataDir(), cacheDir.path());
        const PreparedTarifs prepared(db);
        db.CloseTables();
        d.exec(TarifeTableDef(), QStringLiteral("UPDATE Tarife SET Vorwahl = '01098' WHERE ID = 1"));
        cache.store(prepared);
    }
    EXPECT_FALSE(QFile::exists(file));

    // A cache directory that cannot be made: storing does nothing, and nothing fails.
    const QString blocked = cacheDir.path() + QStringLiteral("/file");
    QFile block(blocked);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    db.EnsureAreaCode();
    const PreparedTarifsCache inFile(d.dataDir(), blocked + QStringLiteral("/kalvento"));
    inFile.store(PreparedTarifs(db));
    EXPECT_FALSE(inFile.load());
}
