// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and foreign table files, each opened through the start-up sequence of the tables:
// what is kept, the message and db.ini, and that the next start opens without a message.
#include "QtPrint.h"
#include "RecordingMessages.h"
#include "TestDb.h"
#include "core/MessageService.h"
#include "tariffdb/TariffDatabase.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The tariff table is filled with this many rows, and the period rows spread their TarifID over
// all of them (1 to 125).
constexpr int kTariffs = 125;
// Enough rows that the 'cut short', 'bad page header' and 'bad record' cases can pick the first,
// second and third leaf page, and that the root page is an interior page.
constexpr int kPeriods = 600; // several leaf pages under an interior root page

// Best-effort read: if the file cannot be opened, the result is empty and no error is reported.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces the whole file with the given bytes, truncating what was there, so a shorter array cuts
// the file.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

int pageSizeOf(const QByteArray& file)
{
    // The SQLite file header stores the page size as a big-endian 16-bit value at bytes 16 and 17.
    return (quint8(file[16]) << 8) | quint8(file[17]);
}

// Table leaf pages (page number, rows on it) of an intact file.
std::vector<std::pair<int, int>> leafPages(const QByteArray& file)
{
    const int size = pageSizeOf(file);
    std::vector<std::pair<int, int>> out;
    // Page 1 starts with the 100-byte file header, so scanning begins at page 2. Pages are in file
    // order, so the result is sorted by page number.
    for (int p = 2; p <= file.size() / size; ++p) {
        const qsizetype at = qsizetype(p - 1) * size;
        // A type byte of 0x0D marks a table b-tree leaf page. Its header bytes 3 and 4 hold the
        // big-endian cell count, which is the row count.
        if (quint8(file[at]) == 0x0D)
            out.emplace_back(p, (quint8(file[at + 3]) << 8) | quint8(file[at + 4]));
    }
    return out;
}

int rootPage(const QString& path, const TableDef& def)
{
    // Read-only, so looking up the root page does not change the file before it is overwritten.
    SqliteDb db(path, SQLITE_OPEN_READONLY);
    auto st = db.prepare(
        QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name='%1'").arg(QLatin1String(def.name)));
    st.step();
    return int(st.int64(0));
}

// The table's schema as an older format wrote it: no size limits on texts.
QString olderSchemaSql(const TableDef& def)
{
    // Removes each " CHECK (length(...) <= N)" clause, so the created table accepts texts of any
    // length.
    return def.createTableSql().remove(
        QRegularExpression(QStringLiteral(" CHECK \\(length\\([^)]*\\) <= \\d+\\)")));
}

void fillTariffs(SqliteDb& db, int vorwahlLength)
{
    db.exec(QStringLiteral("BEGIN"));
    for (int i = 1; i <= kTariffs; ++i) {
        // Every second tariff has the long prefix.
        const QString vorwahl = QStringLiteral("0%1").arg(i, i % 2 ? vorwahlLength - 1 : 4, 10, QChar(u'1'));
        // The non-ASCII 'ü' in Bezeichnung lets later checks see that texts survive re-encoding
        // unchanged.
        db.exec(QStringLiteral("INSERT INTO Tarife (ID, AnbieterID, Vorwahl, Bezeichnung, Visible) "
                               "VALUES (%1, 1, '%2', 'Tarif ü%1', 1)")
                    .arg(i)
                    .arg(vorwahl));
    }
    db.exec(QStringLiteral("COMMIT"));
}

// A data set with enough periods for several pages, and db.ini.
void fillDataSet(const TestDataDir& d)
{
    {
        // The inner block closes both connections before db.ini is written and before the caller
        // damages the files.
        d.provider(1, QStringLiteral("Deutsche Telekom"));
        SqliteDb tarife(d.path(TarifeTableDef()), SQLITE_OPEN_READWRITE);
        fillTariffs(tarife, 5);
        SqliteDb periods(d.path(TarifedtTableDef()), SQLITE_OPEN_READWRITE);
        periods.exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= kPeriods; ++i)
            periods.exec(
                QStringLiteral(
                    "INSERT INTO Tarifedt (TarifID, KostenMin, Takt1, Takt2, Mo, VonH, BisH, Visible) "
                    "VALUES (%1, %2, 60, 60, 1, 8, 18, 1)")
                    .arg(i % kTariffs + 1)
                    .arg(1.5 + i / 100.0));
        periods.exec(QStringLiteral("COMMIT"));
    }
    d.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026\r\n");
}

bool iniKept(const TestDataDir& d)
{
    return QFileInfo::exists(d.dataDir() + QStringLiteral("/db.ini"));
}

// Collects any file or directory under the program directory, hidden ones included, whose name
// contains ".rebuild" or "-import-". The tests expect none to remain after a start.
QStringList leftovers(const TestDataDir& d)
{
    QStringList out;
    QDirIterator it(d.programDir(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        if (name.contains(QStringLiteral(".rebuild")) || name.contains(QStringLiteral("-import-")))
            out << name;
    }
    return out;
}

class Damaged : public ::testing::Test
{
protected:
    // Every message raised while the tables open is recorded in messages rather than shown.
    // TearDown unhooks it again.
    void SetUp() override { SetMessageService(&messages); }
    void TearDown() override { SetMessageService(nullptr); }
    // Returns the first column of the first row of sql, run on the database's own connection.
    static qint64 scalar(TariffDatabase& db, const QString& sql)
    {
        auto st = db.db().prepare(sql);
        st.step();
        return st.int64(0);
    }
    RecordingMessages messages;
};

struct Case
{
    const char* name;
    const TableDef* table;
    // Damages the file; returns how many rows must be kept.
    std::function<int(const TestDataDir&, const QString& path)> damage;
    // When true, exactly one message is expected and db.ini must be gone. When false, the file is
    // converted silently and db.ini stays.
    bool damaged; // message shown and db.ini deleted
};

} // namespace

TEST_F(Damaged, EachKindKeepsWhatCanBeReadAndTheNextStartIsQuiet)
{
    const Case cases[] = {
        {"cut short", &TarifedtTableDef(),
         [](const TestDataDir&, const QString& path) {
             QByteArray file = readAll(path);
             const auto pages = leafPages(file);
             // Cuts after the middle leaf page. The 100 extra bytes leave a partial next page, so
             // the file size is not a whole number of pages.
             const int keepPages = pages[pages.size() / 2].first; // the middle leaf page is the last kept
             int kept = 0;
             for (const auto& [page, rows] : pages)
                 kept += page <= keepPages ? rows : 0;
             writeAll(path, file.left(qsizetype(keepPages) * pageSizeOf(file) + 100));
             return kept;
         },
         true},
        {"zero length", &TarifedtTableDef(),
         [](const TestDataDir&, const QString& path) {
             writeAll(path, QByteArray());
             return 0;
         },
         true},
        {"bad page header", &TarifedtTableDef(),
         [](const TestDataDir&, const QString& path) {
             QByteArray file = readAll(path);
             const auto [page, rows] = leafPages(file)[1];
             // 0x0E is not one of the b-tree page types, so the rows on this second leaf page
             // count as lost.
             file[qsizetype(page - 1) * pageSizeOf(file)] = 0x0E; // no page type
             writeAll(path, file);
             return kPeriods - rows;
         },
         true},
        {"bad record", &TarifedtTableDef(),
         [](const TestDataDir&, const QString& path) {
             QByteArray file = readAll(path);
             const qsizetype page = qsizetype(leafPages(file)[2].first - 1) * pageSizeOf(file);
             // A leaf page header is 8 bytes, so bytes 8 and 9 hold the first cell pointer, an
             // offset from the page start.
             const qsizetype cell = page + ((quint8(file[page + 8]) << 8) | quint8(file[page + 9]));
             // Cell: payload size (1 byte here), rowid (2 bytes), record header size, then the
             // type of ID (NULL) and of TarifID (a 1-byte integer): made an 8-byte integer.
             EXPECT_EQ(quint8(file[cell + 5]), 1);
             // Serial type 6 claims 8 bytes where the payload has 1, so this single record is
             // unreadable and only one row is lost.
             file[cell + 5] = 6;
             writeAll(path, file);
             return kPeriods - 1;
         },
         true},
        {"bad root page", &TarifedtTableDef(),
         [](const TestDataDir&, const QString& path) {
             QByteArray file = readAll(path);
             const int size = pageSizeOf(file);
             // Overwrites the interior root page entirely. All rows must still be recovered from
             // the intact leaf pages.
             file.replace(qsizetype(rootPage(path, TarifedtTableDef()) - 1) * size, size,
                          QByteArray(size, '\xA5'));
             writeAll(path, file);
             return kPeriods;
         },
         true},
        {"older format with damage", &TarifedtTableDef(),
         [](const TestDataDir& dir, const QString& path) {
             // A user_version of 250 marks the file as the older format, read back as "2.50". The
             // damage then has to be handled while it is also converted.
             dir.exec(TarifedtTableDef(), QStringLiteral("PRAGMA user_version=250"));
             QByteArray file = readAll(path);
             const auto [page, rows] = leafPages(file)[0];
             file[qsizetype(page - 1) * pageSizeOf(file)] = 0x0E;
             writeAll(path, file);
             return kPeriods - rows;
         },
         true},
        {"older format with over-long texts", &TarifeTableDef(),
         [](const TestDataDir&, const QString& path) {
             QFile::remove(path);
             SqliteDb db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
             db.exec(olderSchemaSql(TarifeTableDef()));
             db.exec(QStringLiteral("PRAGMA user_version=250"));
             // Odd tariffs get an 18-character Vorwahl, longer than the field allows. These are
             // cut at open, not treated as damage.
             fillTariffs(db, 18);
             return kTariffs;
         },
         false},
        {"UTF-16", &TarifeTableDef(),
         [](const TestDataDir&, const QString& path) {
             QFile::remove(path);
             SqliteDb db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
             // The encoding must be set before the first table exists in the new file.
             db.exec(QStringLiteral("PRAGMA encoding='UTF-16le'"));
             db.exec(TarifeTableDef().createTableSql());
             for (const QString& sql : TarifeTableDef().createIndexSql())
                 db.exec(sql);
             db.exec(QStringLiteral("PRAGMA user_version=300"));
             fillTariffs(db, 5);
             return kTariffs;
         },
         false},
        {"wrong schema", &TarifedtTableDef(),
         [](const TestDataDir& dir, const QString&) {
             // A column missing from an otherwise readable table counts as damage, yet every row
             // is kept.
             dir.exec(TarifedtTableDef(), QStringLiteral("ALTER TABLE Tarifedt DROP COLUMN Takt2"));
             return kPeriods;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDataDir d;
        fillDataSet(d);
        const QString path = d.path(*c.table);
        const int expected = c.damage(d, path);
        const QString count = QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(c.table->name));
        // Cleared before each start, so only messages from this open are counted.
        messages.shown.clear();
        {
            TariffDatabase db(d.programDir(), d.dataDir());
            db.OpenTariffDatabase();
            EXPECT_TRUE(db.tablesOpen());
            EXPECT_FALSE(db.quitRequested());
            EXPECT_EQ(scalar(db, count), expected);
            EXPECT_EQ(messages.shown.size(), c.damaged ? 1 : 0);
            EXPECT_EQ(iniKept(d), !c.damaged);
            // Texts are cut to the field's size, nothing else is changed.
            if (c.table == &TarifeTableDef()) {
                EXPECT_LE(scalar(db, QStringLiteral("SELECT max(length(Vorwahl)) FROM Tarife")), 15);
                EXPECT_EQ(
                    scalar(db, QStringLiteral("SELECT count(*) FROM Tarife WHERE Bezeichnung = 'Tarif ü7'")),
                    1);
            }
        }
        // Whether repaired or converted, the table always ends at version "3.00".
        EXPECT_EQ(ReadTableVersion(path), QStringLiteral("3.00"));
        EXPECT_TRUE(leftovers(d).isEmpty()) << leftovers(d).join(u' ').toStdString();
        // A damaged case deleted db.ini, so it is written again. The second start must then keep
        // it and show nothing.
        d.writeFile(QStringLiteral("db.ini"), "[Database]\r\nDataDate=01.12.2026\r\n");
        messages.shown.clear();
        TariffDatabase again(d.programDir(), d.dataDir());
        again.OpenTariffDatabase();
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_EQ(scalar(again, count), expected);
        EXPECT_TRUE(iniKept(d));
    }
}

TEST_F(Damaged, KillDuringTableReplacementLeavesAWholeTable)
{
    // An older-format table is converted at start-up; the converting process is killed at each
    // step of putting the new file in place. The next start finds the old table or the new one,
    // whole, and opens it without a message.
    for (const char* step : {"written", "replaced"}) {
        // Each step is a separate run: the child announces the step on stdout and is killed right
        // after.
        SCOPED_TRACE(step);
        TestDataDir d;
        fillDataSet(d);
        const QString path = d.path(TarifedtTableDef());
        d.exec(TarifedtTableDef(), QStringLiteral("PRAGMA user_version=250"));

        QProcess child;
        child.start(QStringLiteral(KALVENTO_BIN_DIR "/table_replace_child"),
                    {path, QStringLiteral("Tarifedt"), QLatin1String(step)});
        // Waits up to 20 seconds for the child to report that it reached the step.
        ASSERT_TRUE(child.waitForReadyRead(20000));
        EXPECT_EQ(child.readAllStandardOutput().trimmed(), QByteArray(step));
        child.kill(); // SIGKILL
        child.waitForFinished(5000);
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // Killed after "written", the old file is still in place. Killed after "replaced", the new
        // one is.
        EXPECT_EQ(ReadTableVersion(path),
                  std::string(step) == "written" ? QStringLiteral("2.50") : QStringLiteral("3.00"));

        messages.shown.clear();
        TariffDatabase db(d.programDir(), d.dataDir());
        db.OpenTariffDatabase();
        EXPECT_TRUE(messages.shown.isEmpty());
        EXPECT_TRUE(db.tablesOpen());
        auto st = db.db().prepare(QStringLiteral("SELECT count(*) FROM Tarifedt"));
        st.step();
        EXPECT_EQ(st.int64(0), kPeriods);
        // Files left by the killed conversion must be gone after this start.
        EXPECT_TRUE(leftovers(d).isEmpty()) << leftovers(d).join(u' ').toStdString();
        EXPECT_TRUE(iniKept(d));
    }
}
