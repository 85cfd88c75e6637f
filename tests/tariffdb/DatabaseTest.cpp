// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "QtPrint.h"
#include "RecordingMessages.h"
#include "TestDb.h"
#include "core/MessageService.h"
#include "tariffdb/CalcFields.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh data directory holding one provider, one tarif with one period, and a
// db.ini. A recording message service is installed, so a test can check which messages opening the
// database showed.
class Open : public ::testing::Test
{
protected:
    // The message service is set before any TariffDatabase is built, so every message of an
    // opening lands in messages.shown. The db.ini written here is the file that the repair tests
    // expect to disappear.
    void SetUp() override
    {
        SetMessageService(&messages);
        d.provider(1, QStringLiteral("Deutsche Telekom"));
        d.tarif(1, 1, QStringLiteral("01033"));
        d.period(1, QStringLiteral("3.9"), QStringLiteral("60"), QStringLiteral("60"));
        d.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026\r\n");
    }
    // Resetting to nullptr keeps the global service from pointing at the member messages after the
    // fixture is destroyed.
    void TearDown() override { SetMessageService(nullptr); }
    // Names are resolved in the data directory, not in the program directory.
    bool exists(const QString& name) const { return QFileInfo::exists(d.dataDir() + u'/' + name); }
    // Counts rows through the database's own connection, so an attached schema can be named, as in
    // "ziele.Ziele". The table name goes straight into the SQL text, so only literal names from
    // the tests belong here.
    int rows(TariffDatabase& db, const char* table)
    {
        auto st = db.db().prepare(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table)));
        // count(*) always yields exactly one row, so a single step is enough before reading column
        // 0.
        st.step();
        return static_cast<int>(st.int64(0));
    }
    RecordingMessages messages;
    TestDataDir d;
};

} // namespace

// Flags are in week order, Monday first. Monday to Friday gives "Mo-Fr", and Saturday with Sunday
// gives "Sa+So". All seven days or none give an empty text. Any other pattern joins the two-letter
// names, so Monday to Saturday becomes "MoDiMiDoFrSa" and not a range.
TEST(CalcFields, DaysAndHours)
{
    const struct
    {
        WeekdayFlags days;
        const char* text;
    } days[] = {
        {{true, true, true, true, true, false, false}, "Mo-Fr"},
        {{false, false, false, false, false, true, true}, "Sa+So"},
        {{true, true, true, true, true, true, true}, ""},
        {{}, ""},
        {{true, true, true, true, true, true, false}, "MoDiMiDoFrSa"},
        {{false, false, false, false, false, false, true}, "So"},
        {{true, false, false, false, false, false, true}, "MoSo"},
        {{false, false, false, false, true, true, true}, "FrSaSo"},
    };
    for (const auto& c : days)
        EXPECT_EQ(CalcTage(c.days), QString::fromLatin1(c.text));
    // Hours are joined with a dash as given, so 22 to 6 stays "22-6" across midnight. Only 0 and 0
    // together give an empty text; 5 and 0 still gives "5-0".
    EXPECT_EQ(CalcH(0, 24), QStringLiteral("0-24"));
    EXPECT_EQ(CalcH(22, 6), QStringLiteral("22-6"));
    EXPECT_EQ(CalcH(0, 0), QString());
    EXPECT_EQ(CalcH(5, 0), QStringLiteral("5-0"));
}

// ReadDbIniFrom fills the global state that LocalDataDate and HolidayList read, and each call
// replaces what the previous call left.
TEST(DbIni, ReadsDateAndHolidays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.ini"));
    // Truncate makes each write replace the whole file, so no text of the previous content
    // survives.
    const auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    };
    // With no file, the date falls back to 1 May 2003 at midnight and the holiday list is empty.
    ReadDbIniFrom(path); // missing file
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2003, 5, 1), QTime(0, 0)));
    EXPECT_TRUE(HolidayList()[0].isEmpty());

    // Lower-case section and key names are still found. Day2 carries trailing text that gets cut.
    // Day3 is absent, so Day4 is never read.
    write("[database]\r\ndatadate=15.11.2003 12:00:00\r\n[Holiday]\r\nDay1=25.12.03\r\nDay2=26.12.2003 "
          "extra\r\n"
          "Day4=01.01.04\r\n");
    ReadDbIniFrom(path);
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2003, 11, 15), QTime(12, 0)));
    EXPECT_EQ(HolidayList()[0], QStringLiteral("25.12.03"));
    EXPECT_EQ(HolidayList()[1], QStringLiteral("26.12.2003")); // cut to 10 characters
    EXPECT_TRUE(HolidayList()[2].isEmpty());                   // Day3 missing ends the list
    EXPECT_TRUE(HolidayList()[3].isEmpty());

    // Today is compared in the two-digit form; Sundays are always holidays.
    EXPECT_TRUE(IsHolidayToday(QDate(2003, 12, 25)));
    // The list holds "26.12.2003" with a four-digit year, which never equals the two-digit
    // "26.12.03", so the day does not count.
    EXPECT_FALSE(IsHolidayToday(QDate(2003, 12, 26)));
    // 28 December 2003 is a Sunday, so it counts as a holiday although it is not in the list.
    EXPECT_TRUE(IsHolidayToday(QDate(2003, 12, 28)));
    EXPECT_FALSE(IsHolidayToday(QDate(2003, 12, 27)));
    // 27 December 2003 is a Saturday: a weekend day, but not a holiday.
    EXPECT_TRUE(IsWeekendToday(QDate(2003, 12, 27)));
    EXPECT_FALSE(IsWeekendToday(QDate(2003, 12, 26)));

    // An unparsable date gives the default date again, not the 15.11.2003 read before.
    write("[Database]\r\nDataDate=kein Datum\r\n[Holiday]\r\nDay1=01.05.04\r\n");
    ReadDbIniFrom(path);
    EXPECT_EQ(LocalDataDate(), QDateTime(QDate(2003, 5, 1), QTime(0, 0)));
    EXPECT_EQ(HolidayList()[0], QStringLiteral("01.05.04"));
    EXPECT_TRUE(HolidayList()[1].isEmpty()); // nothing left of the previous file
}

// Opening intact tables shows no messages and keeps db.ini. It also removes rebuild leftovers and
// a half-finished import directory.
TEST_F(Open, IntactTablesOpenWithoutMessages)
{
    // Leftovers of a rebuild and of a CSV import killed half-way are cleared at the start.
    d.writeFile(QStringLiteral("Tarife.DAT.a1b2c3.rebuild"), "partial");
    d.writeFile(QStringLiteral("Tarife.DAT.a1b2c3.rebuild-journal"), "partial");
    // The import directory is a sibling of the data directory, and it is removed as a whole, file
    // and all.
    const QString importDir = d.dataDir() + QStringLiteral("/../.de-import-x1y2z3");
    QDir().mkpath(importDir);
    QFile(importDir + QStringLiteral("/Tarife.DAT")).open(QIODevice::WriteOnly);
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    EXPECT_TRUE(db.tablesOpen());
    EXPECT_FALSE(db.quitRequested());
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(db.tempDir(), QDir(d.programDir()).absolutePath()); // no data/temp: the program directory
    // Nothing needed repair, so db.ini stays, unlike after a repair.
    EXPECT_TRUE(exists(QStringLiteral("db.ini")));
    EXPECT_FALSE(exists(QStringLiteral("Tarife.DAT.a1b2c3.rebuild")));
    EXPECT_FALSE(exists(QStringLiteral("Tarife.DAT.a1b2c3.rebuild-journal")));
    EXPECT_FALSE(QFileInfo::exists(importDir));
}

// Each case gets its own fresh directory, so one repair cannot affect the next. A damaged Anbieter
// or Tarifedt file shows the update message; a damaged Tarife file shows the software message.
TEST_F(Open, DamagedTablesAreRepairedWithTheirMessage)
{
    const struct
    {
        const TableDef* def;
        QString message;
    } cases[] = {{&AnbieterTableDef(), TariffDatabase::DamagedUpdateMessage()},
                 {&TarifedtTableDef(), TariffDatabase::DamagedUpdateMessage()},
                 {&TarifeTableDef(), TariffDatabase::DamagedSoftwareMessage()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def->fileName);
        TestDataDir fresh;
        fresh.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026\r\n");
        // 4096 bytes of 'x' carry no SQLite header, so the file cannot be opened as a database.
        fresh.writeFile(QLatin1String(c.def->fileName), QByteArray(4096, 'x')); // not a database at all
        // The fixture's recorder is shared across all cases, so it is cleared before each opening.
        messages.shown.clear();
        TariffDatabase db(fresh.programDir(), fresh.dataDir());
        db.OpenTariffDatabase();
        EXPECT_TRUE(db.tablesOpen());
        EXPECT_FALSE(db.quitRequested());
        EXPECT_EQ(messages.shown, QStringList{c.message});
        // After any repair db.ini is gone from the data directory.
        EXPECT_FALSE(QFileInfo::exists(fresh.dataDir() + QStringLiteral("/db.ini")));
    }
    // The line breaks inside this message are carriage returns, two of them before "Falls".
    EXPECT_TRUE(TariffDatabase::DamagedSoftwareMessage().contains(QStringLiteral("repariert!\r\rFalls")));
}

// After the URL column is dropped, the repair reports the software message, and the one tarif row
// made in SetUp is still there.
TEST_F(Open, RepairKeepsReadableRows)
{
    // A table whose schema lost a column cannot be opened; its repair keeps every row.
    d.exec(TarifeTableDef(), QStringLiteral("ALTER TABLE Tarife DROP COLUMN URL"));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    EXPECT_EQ(messages.shown, QStringList{TariffDatabase::DamagedSoftwareMessage()});
    EXPECT_EQ(rows(db, "Tarife"), 1);
}

// A file with user_version 250 and no TarifIdx is converted without a message. Afterwards its
// version reads "3.00", the index exists again, and the single row is kept.
TEST_F(Open, OlderFormatIsConvertedSilently)
{
    d.exec(TarifedtTableDef(), QStringLiteral("PRAGMA user_version=250"));
    d.exec(TarifedtTableDef(), QStringLiteral("DROP INDEX TarifIdx"));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(rows(db, "Tarifedt"), 1);
    EXPECT_EQ(ReadTableVersion(d.path(TarifedtTableDef())), QStringLiteral("3.00"));
    // The tables are attached under lower-case schema names, so the index is looked up in
    // tarifedt.sqlite_master.
    auto idx =
        db.db().prepare(QStringLiteral("SELECT count(*) FROM tarifedt.sqlite_master WHERE name='TarifIdx'"));
    idx.step();
    EXPECT_EQ(idx.int64(0), 1);
}

TEST_F(Open, UnrepairableTableRequestsTheEnd)
{
    // A directory in place of the file can be neither opened nor rebuilt.
    QFile::remove(d.path(AnbieterTableDef()));
    QDir().mkpath(d.path(AnbieterTableDef()));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    // A table that can be neither opened nor rebuilt ends in a quit request with exactly one
    // message; its text is not checked.
    EXPECT_TRUE(db.quitRequested());
    EXPECT_EQ(messages.shown.size(), 1);
}

TEST_F(Open, MissingTablesAreReportedInOneMessage)
{
    // The error is the only word: no box, and no table stays open.
    const auto openFails = [&](const QString& expected) {
        TariffDatabase db(d.programDir(), d.dataDir());
        try {
            db.OpenTariffDatabase();
            // Reaching this line means OpenTariffDatabase returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const MissingTariffDataError& e) {
            EXPECT_EQ(e.message(), expected);
            // The error carries SQLite's cannot-open code next to its text.
            EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
        }
        EXPECT_FALSE(db.tablesOpen());
        EXPECT_TRUE(messages.shown.isEmpty());
    };
    QFile::remove(d.path(TarifedtTableDef()));
    // Only absent files are listed, by file name without a directory.
    EXPECT_EQ(TariffDatabase::MissingTableFiles(d.dataDir()), QStringList{QStringLiteral("Tarifedt.DAT")});
    openFails(TariffDatabase::MissingDataMessage(d.dataDir(), {QStringLiteral("Tarifedt.DAT")}));

    QFile::remove(d.path(AnbieterTableDef()));
    QFile::remove(d.path(TarifeTableDef()));
    // The list keeps a fixed order, Anbieter, Tarifedt, Tarife, even though Tarifedt was removed
    // first.
    const QStringList all = {QStringLiteral("Anbieter.DAT"), QStringLiteral("Tarifedt.DAT"),
                             QStringLiteral("Tarife.DAT")};
    EXPECT_EQ(TariffDatabase::MissingTableFiles(d.dataDir()), all);
    openFails(TariffDatabase::MissingDataMessage(d.dataDir(), all));
}

// Three names are joined with a comma and "und" before the last. The directory appears twice:
// alone on its own line, and quoted in the import command.
TEST(MissingDataMessage, NamesTheFilesAndTheWayToData)
{
    EXPECT_EQ(
        TariffDatabase::MissingDataMessage(
            QStringLiteral("/home/a/data/de"),
            {QStringLiteral("Anbieter.DAT"), QStringLiteral("Tarifedt.DAT"), QStringLiteral("Tarife.DAT")}),
        QStringLiteral(
            "Kalvento findet keine Tarifdaten: im Verzeichnis\n/home/a/data/de\n"
            "fehlen Anbieter.DAT, Tarifedt.DAT und Tarife.DAT.\n\n"
            "Eigene Tarifdaten im CSV-Format liest dieser Befehl dort ein:\n"
            "kalvento-cli import-csv CSV-VERZEICHNIS \"/home/a/data/de\"\n\n"
            "Die Beispieldaten bringt eine neue Installation von Kalvento (Download unter " KALVENTO_HOMEPAGE
            "); ist das Verzeichnis leer, füllt Kalvento es beim nächsten Start damit."));
    // A single missing file takes the singular verb "fehlt" instead of "fehlen".
    EXPECT_TRUE(TariffDatabase::MissingDataMessage(QStringLiteral("/d"), {QStringLiteral("Tarife.DAT")})
                    .contains(QStringLiteral("\nfehlt Tarife.DAT.\n")));
}

// A broken area-code pair is removed together with db.ini, and one message is shown. The other
// tables still open and no quit is requested.
TEST_F(Open, BrokenAreaCodeTableIsGivenUp)
{
    d.writeFile(QStringLiteral("areacode.dat"), QByteArray(2048, '\x7f'));
    d.writeFile(QStringLiteral("areacode.idx"), "x");
    // With data/temp present under the program directory, tempDir points there instead of at the
    // program directory itself.
    QDir().mkpath(d.programDir() + QStringLiteral("data/temp"));
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    EXPECT_TRUE(db.tablesOpen());
    EXPECT_FALSE(db.quitRequested());
    EXPECT_EQ(messages.shown, QStringList{TariffDatabase::DamagedAreaCodeMessage()});
    EXPECT_FALSE(exists(QStringLiteral("db.ini")));
    EXPECT_FALSE(exists(QStringLiteral("areacode.dat")));
    EXPECT_FALSE(exists(QStringLiteral("areacode.idx")));
    EXPECT_TRUE(db.tempDir().endsWith(QStringLiteral("data/temp")));
    // Until a data package brings the table again, every listing fails with the database's error.
    EXPECT_THROW(db.EnsureAreaCode(), SqliteError);

    // Missing area-code files: the message is shown all the same.
    messages.shown.clear();
    // The first opening deleted both area-code files, and their absence produces the same message
    // again.
    TariffDatabase again(d.programDir(), d.dataDir());
    again.OpenTariffDatabase();
    EXPECT_EQ(messages.shown, QStringList{TariffDatabase::DamagedAreaCodeMessage()});
}

// A cached statement left in the middle of a read does not stop CloseTables. A row inserted while
// the tables were closed is visible after ReopenTables, and generation changes.
TEST_F(Open, CloseAndReopenAroundAnInstallation)
{
    TariffDatabase db(d.programDir(), d.dataDir());
    db.OpenTariffDatabase();
    const int before = db.generation();
    db.cachedStatement(QStringLiteral("SELECT count(*) FROM Anbieter")).step(); // leaves a read open
    db.CloseTables();
    EXPECT_FALSE(db.tablesOpen());
    d.exec(AnbieterTableDef(), QStringLiteral("INSERT INTO Anbieter (ID, AnbieterKurz) VALUES (2, 'Neu')"));
    db.ReopenTables();
    EXPECT_TRUE(db.tablesOpen());
    EXPECT_NE(db.generation(), before);
    EXPECT_EQ(rows(db, "Anbieter"), 2);

    // A file that attaches but is no table is refused at once, not at the first listing.
    db.CloseTables();
    // SQLite opens a zero-byte file as an empty database, so the attach succeeds but Tarife has no
    // table. ReopenTables throws at once and leaves the tables closed.
    d.writeFile(QLatin1String(TarifeTableDef().fileName), QByteArray());
    EXPECT_THROW(db.ReopenTables(), SqliteError);
    EXPECT_FALSE(db.tablesOpen());
}

TEST_F(Open, DestinationTablesOpenAsAPairAndAreRepairedLikeTheOthers)
{
    // Creates both destination files with two destinations and one link from tarif 1.
    const auto withDestinations = [](const TestDataDir& dir) {
        for (const TableDef* def : DestinationTableDefs())
            CreateTableFile(dir.path(*def), *def);
        dir.exec(ZieleTableDef(), QStringLiteral("INSERT INTO Ziele VALUES ('90', 'Türkei'), ('44', 'UK')"));
        dir.exec(TarifZieleTableDef(), QStringLiteral("INSERT INTO TarifZiele VALUES (1, '90')"));
    };
    {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        EXPECT_FALSE(db.hasDestinations()); // none in the set
    }
    withDestinations(d);
    {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        EXPECT_TRUE(db.hasDestinations());
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(rows(db, "ziele.Ziele"), 2);
        db.CloseTables();
        // Closing the tables also clears hasDestinations, and reopening sets it again.
        EXPECT_FALSE(db.hasDestinations());
        db.ReopenTables();
        EXPECT_TRUE(db.hasDestinations());
        EXPECT_EQ(rows(db, "tarifziele.TarifZiele"), 1);
    }
    // One of the pair alone is no destinations, and no damage either.
    QFile::remove(d.path(TarifZieleTableDef()));
    {
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        EXPECT_FALSE(db.hasDestinations());
        EXPECT_TRUE(messages.shown.isEmpty());
        // One file of the pair alone counts as no damage, so db.ini stays.
        EXPECT_TRUE(exists(QStringLiteral("db.ini")));
    }
    // A damaged table of the pair: the message of a damaged data table, its readable rows kept.
    const struct
    {
        const TableDef* def;
        QString sql; // damage done to the table; empty: the file is no database at all
        // Dropping Name from Ziele still keeps both destinations, while a file of 4096 'x' keeps
        // no rows at all.
        int rowsKept;
    } cases[] = {{&ZieleTableDef(), QStringLiteral("ALTER TABLE Ziele DROP COLUMN Name"), 2},
                 {&TarifZieleTableDef(), QString(), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def->fileName);
        TestDataDir fresh;
        fresh.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026\r\n");
        withDestinations(fresh);
        if (c.sql.isEmpty())
            fresh.writeFile(QLatin1String(c.def->fileName), QByteArray(4096, 'x'));
        else
            fresh.exec(*c.def, c.sql);
        messages.shown.clear();
        TariffDatabase db(fresh.programDir(), fresh.dataDir());
        db.OpenTariffDatabase();
        EXPECT_TRUE(db.tablesOpen());
        // A repaired pair still counts as destinations, even with zero rows.
        EXPECT_TRUE(db.hasDestinations());
        EXPECT_EQ(messages.shown, QStringList{TariffDatabase::DamagedUpdateMessage()});
        // The schema-qualified name is the lower-cased table name, a dot, then the name itself,
        // for example "tarifziele.TarifZiele".
        EXPECT_EQ(rows(db, QStringLiteral("%1.%2")
                               .arg(QString::fromLatin1(c.def->name).toLower(), QLatin1String(c.def->name))
                               .toLatin1()
                               .constData()),
                  c.rowsKept);
        EXPECT_FALSE(QFileInfo::exists(fresh.dataDir() + QStringLiteral("/db.ini")));
    }
}
