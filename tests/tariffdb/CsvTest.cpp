// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/CsvExport.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/DataSwap.h"
#include "tariffdb/Schema.h"
#include "tariffdb/Sqlite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

using namespace std::string_view_literals;

const QString kGood = QStringLiteral(KALVENTO_TEST_DATA "/csv/good");

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed open
// records a failure and yields empty bytes.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT here leaves only this helper, so the calling test goes on after a failed write; gtest
    // still marks that test failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void copyDir(const QString& from, const QString& to)
{
    // Copies only the top-level files; subdirectories are not copied.
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name));
}

// Every file below dir (hidden ones too) with its bytes.
QMap<QString, QByteArray> snapshot(const QString& dir)
{
    // Hidden entries and directories are included, and a directory is stored as "<dir>". So a
    // leftover work or swap directory, even an empty or dot-named one, makes two snapshots differ.
    // Keys are relative to dir.
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(dir).relativeFilePath(path),
                     it.fileInfo().isFile() ? readAll(path) : QByteArray("<dir>"));
    }
    return files;
}

// The rows of a table, each value with its storage class, in key order.
QStringList rows(const QString& dataDir, const TableDef& def)
{
    // Opens the table read-only. Each value is tagged with its SQLite storage class (NULL, i:, r:,
    // t:) so that, for example, an integer 1 and a text "1" compare unequal. Columns are joined
    // with '|' in table order.
    SqliteDb db(dataDir + u'/' + QLatin1String(def.fileName), SQLITE_OPEN_READONLY);
    SqliteStmt st =
        db.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QLatin1String(def.name)));
    QStringList out;
    while (st.step()) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st.handle()); ++i) {
            switch (sqlite3_column_type(st.handle(), i)) {
            case SQLITE_NULL:
                row << QStringLiteral("NULL");
                break;
            case SQLITE_INTEGER:
                row << QStringLiteral("i:%1").arg(st.int64(i));
                break;
            case SQLITE_FLOAT:
                // Seventeen significant digits print any double uniquely, so two reals that differ
                // in the last bit never compare equal.
                row << QStringLiteral("r:%1").arg(st.real(i), 0, 'g', 17);
                break;
            default:
                row << QStringLiteral("t:") + st.text(i);
            }
        }
        out << row.join(u'|');
    }
    return out;
}

QString value(const QString& dataDir, const TableDef& def, int id, const char* column)
{
    SqliteDb db(dataDir + u'/' + QLatin1String(def.fileName), SQLITE_OPEN_READONLY);
    // Selects one column of the row with that rowid. "<no row>" marks a missing row and "NULL" a
    // null. Any other value comes back as SQLite's text conversion, so a real 60 reads "60.0".
    SqliteStmt st = db.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE rowid = %3")
                                   .arg(QLatin1String(column), QLatin1String(def.name))
                                   .arg(id));
    if (!st.step())
        return QStringLiteral("<no row>");
    return st.isNull(0) ? QStringLiteral("NULL") : st.text(0);
}

QString importError(const QString& src, const QString& dataDir)
{
    // Only CsvInputError is turned into its message. Any other exception passes through and fails
    // the test, and a successful import yields "<no error>".
    try {
        ImportCsv(src, dataDir);
    } catch (const CsvInputError& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// The four core tables in a fixed order. setContent and the round-trip checks rely on this order.
const TableDef* const kTables[] = {&AnbieterTableDef(), &TarifeTableDef(), &TarifedtTableDef(),
                                   &AreaCodeTableDef()};

} // namespace

TEST(CsvImport, GoodSetStoresTypedValuesAndMissingColumnsAsNull)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data/de"));
    // The data directory, and its parent data, do not exist yet; the import creates them.
    ImportCsv(kGood, data);

    // Anbieter 7's short name is exactly 25 characters but more bytes, so the limit counts
    // characters. An empty cell and a column absent from the file both store NULL. The Tarife row
    // with an empty ID becomes 6, one past the highest ID. KostenAufbau 0.1 and Takt1 60.0 show
    // real storage.
    struct Case
    {
        const TableDef& table;
        int id;
        const char* column;
        const char* expected;
    } cases[] = {
        {AnbieterTableDef(), 7, "AnbieterKurz", "Süd-Östliche Fernmelde ÄÖ"}, // 25 characters, more bytes
        {AnbieterTableDef(), 7, "Notiz", "Zwei Zeilen\nmit \"Zitat\", und Komma"},
        {AnbieterTableDef(), 7, "Visible", "1"},
        {AnbieterTableDef(), 3, "Visible", "0"},
        {AnbieterTableDef(), 1, "Stand", "2005-03-01"},
        {AnbieterTableDef(), 1, "Notiz", "NULL"},   // empty cell
        {AnbieterTableDef(), 1, "TelInfo", "NULL"}, // no such column in the file
        {TarifeTableDef(), 5, "InfoText", "Preis 1,5 ct; \"Regio\" in 030 und 089"},
        {TarifeTableDef(), 5, "ValidTo", "2005-12-31"},
        {TarifeTableDef(), 1, "AreaSheme", "NULL"},
        {TarifeTableDef(), 6, "Vorwahl", "010012"}, // empty ID: numbered after the highest
        {TarifeTableDef(), 6, "InfoText", "Kosten: 19 € je Minute"},
        {TarifedtTableDef(), 2, "KostenAufbau", "0.1"},
        {TarifedtTableDef(), 2, "Takt1", "60.0"},
        {TarifedtTableDef(), 1, "KostenAufbau", "NULL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table.name) + " " + std::to_string(c.id) + " " + c.column);
        EXPECT_EQ(value(data, c.table, c.id, c.column), QString::fromUtf8(c.expected));
    }
    // AreaSheme keys are stored as integers, and the area codes as text, so the leading zero
    // stays.
    EXPECT_EQ(rows(data, AreaCodeTableDef()),
              (QStringList{QStringLiteral("i:2|t:030"), QStringLiteral("i:2|t:089")}));
    // db.ini is copied byte for byte.
    EXPECT_EQ(readAll(data + QStringLiteral("/db.ini")), readAll(kGood + QStringLiteral("/db.ini")));
}

TEST(CsvImport, ReadsBomCrLfQuotedLineBreaksAndTabs)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    copyDir(kGood, src);
    writeAll(src + QStringLiteral("/Anbieter.csv"), "\xEF\xBB\xBFid,ANBIETERKURZ,Notiz\r\n"
                                                    "1,\"A, B\",\"x\r\n\"\"y\"\"\"\r\n"
                                                    "\r\n"
                                                    "2,\"\",\"\"\r\n"
                                                    "3,C,last line without break");
    // Row 2 has a required field empty: a quoted empty cell is empty too.
    EXPECT_EQ(importError(src, tmp.filePath(QStringLiteral("d1"))),
              QStringLiteral("Anbieter.csv:5: AnbieterKurz: Pflichtfeld leer"));

    // Without row 2 the import succeeds. The empty line is skipped, the tab stays inside the cell,
    // and Notiz keeps its CRLF and quote. The rows are in the table's column order, with ID stored
    // as an integer.
    writeAll(src + QStringLiteral("/Anbieter.csv"), "\xEF\xBB\xBFid,ANBIETERKURZ,Notiz\r\n"
                                                    "1,\"A, B\",\"x\r\n\"\"y\"\"\"\r\n"
                                                    "\r\n"
                                                    "3,C\tD,last line without break");
    const QString data = tmp.filePath(QStringLiteral("d2"));
    ImportCsv(src, data);
    EXPECT_EQ(rows(data, AnbieterTableDef()),
              (QStringList{
                  QStringLiteral("t:A, B|NULL|NULL|i:1|NULL|NULL|NULL|NULL|NULL|NULL|t:x\r\n\"y\"|NULL"),
                  QStringLiteral(
                      "t:C\tD|NULL|NULL|i:3|NULL|NULL|NULL|NULL|NULL|NULL|t:last line without break|NULL")}));
}

TEST(CsvImport, BadInputStopsWithOneLineAndLeavesDataDirUntouched)
{
    // Each message names the file, the line and, where one applies, the column. Duplicate columns
    // are found without regard to case. A required field is also empty when its column is absent.
    // Lengths count characters, and text must fit Windows-1252. Dates must be real calendar days
    // written yyyy-MM-dd. Numbers refuse commas, inf, leading spaces and hex. Control characters
    // include NUL, DEL and U+0085. Every row must have as many cells as the header.
    struct Case
    {
        const char* file;
        std::optional<std::string_view> content; // none: the file is missing
        const char* message;
    } cases[] = {
        {"Anbieter.csv", "ID,AnbieterKurz,Preis\n1,A,3\n", "Anbieter.csv:1: Preis: unbekannte Spalte"},
        {"Anbieter.csv", "ID,anbieterkurz,AnbieterKurz\n", "Anbieter.csv:1: AnbieterKurz: Spalte doppelt"},
        {"Anbieter.csv", "", "Anbieter.csv:1: Kopfzeile fehlt"},
        {"Anbieter.csv", "ID,AnbieterKurz,\n1,A,\n", "Anbieter.csv:1: Spalte 3 ohne Namen"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,\n", "Anbieter.csv:2: AnbieterKurz: Pflichtfeld leer"},
        {"Anbieter.csv", "ID,Visible\n1,1\n", "Anbieter.csv:2: AnbieterKurz: Pflichtfeld leer"},
        {"Anbieter.csv", "ID,AnbieterKurz,Visible\n1,A,ja\n",
         "Anbieter.csv:2: Visible: kein Wahrheitswert (1/0, true/false) \"ja\""},
        {"Anbieter.csv", "ID,AnbieterKurz,Notiz\n1,A,\"offen\n2,B,\n",
         "Anbieter.csv:2: Notiz: Anführungszeichen nicht geschlossen"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,A \"B\"\n",
         "Anbieter.csv:2: AnbieterKurz: Anführungszeichen in ungequoteter Zelle"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,\"A\"B\n",
         "Anbieter.csv:2: AnbieterKurz: Zeichen nach schließendem Anführungszeichen"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,A\r2,B\n", "Anbieter.csv:2: CR ohne folgendes LF"},
        // The line is the one on which the cell begins, after a quoted line break.
        {"Anbieter.csv", "ID,AnbieterKurz,Notiz,Visible\n1,A,\"x\ny\",1\n2,B,,nein\n",
         "Anbieter.csv:4: Visible: kein Wahrheitswert (1/0, true/false) \"nein\""},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,Ein Name mit sechsundzwanzig\n",
         "Anbieter.csv:2: AnbieterKurz: Text länger als 25 Zeichen (28)"},
        {"Tarife.csv", "ID,Vorwahl\n1,0101901234567890\n",
         "Tarife.csv:2: Vorwahl: Text länger als 15 Zeichen (16)"},
        {"Tarife.csv", "ID,Bezeichnung\n1,Bit\xE2\x82\xBF\n",
         "Tarife.csv:2: Bezeichnung: Zeichen U+20BF nicht in Windows-1252"},
        {"Tarife.csv", "ID,InfoText\n1,\"gut \xF0\x9F\x98\x80\"\n",
         "Tarife.csv:2: InfoText: Zeichen U+1F600 nicht in Windows-1252"},
        {"Tarife.csv", "ID,InfoText\n1,\xC3\x28\n", "Tarife.csv:2: InfoText: kein gültiges UTF-8"},
        {"Tarife.csv", "ID,ValidFrom\n1,2005-02-30\n",
         "Tarife.csv:2: ValidFrom: kein Datum (JJJJ-MM-TT) \"2005-02-30\""},
        {"Tarife.csv", "ID,ValidTo\n1,24.02.2005\n",
         "Tarife.csv:2: ValidTo: kein Datum (JJJJ-MM-TT) \"24.02.2005\""},
        {"Tarife.csv", "ID,AnbieterID\n1,1\n2,2\n1,3\n", "Tarife.csv:4: ID: 1 doppelt (schon in Zeile 2)"},
        {"Tarife.csv", "ID,AnbieterID\n,1\n1,2\n", "Tarife.csv:3: ID: 1 doppelt (schon in Zeile 2)"},
        {"Tarife.csv", "ID,AnbieterID\n1,0x10\n", "Tarife.csv:2: AnbieterID: keine ganze Zahl \"0x10\""},
        {"Tarife.csv", "ID,AnbieterID\n2147483647,1\n,2\n",
         "Tarife.csv:3: ID: automatisch vergebene Nummer 2147483648 außerhalb von 32 Bit"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,A\0B\n"sv,
         "Anbieter.csv:2: AnbieterKurz: Steuerzeichen U+0000 im Text"},
        {"Anbieter.csv", "ID,AnbieterKurz,Notiz\n1,A,\"x\0\"\n"sv,
         "Anbieter.csv:2: Notiz: Steuerzeichen U+0000 im Text"},
        {"Anbieter.csv", "ID,AnbieterKurz,Notiz\n1,A,Gong\x07\n",
         "Anbieter.csv:2: Notiz: Steuerzeichen U+0007 im Text"},
        {"Anbieter.csv", "ID,AnbieterKurz\n1,\"A\nB\"\n",
         "Anbieter.csv:2: AnbieterKurz: Steuerzeichen U+000A im Text"},
        {"Tarife.csv", "ID,Bezeichnung\n1,Alt\x7F\n",
         "Tarife.csv:2: Bezeichnung: Steuerzeichen U+007F im Text"},
        {"Tarife.csv", "ID,InfoText\n1,Zeile\xC2\x85\n",
         "Tarife.csv:2: InfoText: Steuerzeichen U+0085 im Text"},
        {"Tarife.csv", "ID,AreaSheme\n1,2147483648\n",
         "Tarife.csv:2: AreaSheme: Zahl außerhalb von 32 Bit \"2147483648\""},
        {"Tarifedt.csv", "ID,TarifID,KostenMin\n1,1,1.5\n2,1,\"1,5\"\n",
         "Tarifedt.csv:3: KostenMin: keine Zahl \"1,5\""},
        {"Tarifedt.csv", "ID,TarifID,Takt1\n1,1,inf\n", "Tarifedt.csv:2: Takt1: keine Zahl \"inf\""},
        {"Tarifedt.csv", "ID,TarifID,Takt1\n1,1, 60\n", "Tarifedt.csv:2: Takt1: keine Zahl \" 60\""},
        {"Tarifedt.csv", "ID,TarifID,KostenMin\n1,1,1e999\n",
         "Tarifedt.csv:2: KostenMin: Zahl außerhalb des Bereichs \"1e999\""},
        {"Tarifedt.csv", "ID,VonH,BisH\n1,7.5,9\n", "Tarifedt.csv:2: VonH: keine ganze Zahl \"7.5\""},
        {"Tarifedt.csv", "ID,TarifID,KostenMin\n1,1,1.5,\n", "Tarifedt.csv:2: 4 Zellen statt 3"},
        {"Tarifedt.csv", "ID,TarifID,KostenMin\n1,1\n", "Tarifedt.csv:2: 2 Zellen statt 3"},
        // The last table fails after the others were built: none of them may reach DATA_DIR.
        {"areacode.csv", "ShemeID,AreaCode\n1,030\n\"\n",
         "areacode.csv:3: ShemeID: Anführungszeichen nicht geschlossen"},
        {"areacode.csv", std::nullopt, "areacode.csv: Datei fehlt"},
    };

    QTemporaryDir tmp;
    const QString parent = tmp.filePath(QStringLiteral("home/data"));
    const QString data = parent + QStringLiteral("/de");
    // A good set plus an extra image file stands as the data directory. The snapshot is taken of
    // its parent, so a work directory created beside de/ is caught as well.
    ImportCsv(kGood, data);
    writeAll(data + QStringLiteral("/Banner1.gif"), "GIF89a");
    const auto before = snapshot(parent);
    ASSERT_EQ(before.size(), 7); // de/, four tables, db.ini, the image

    // Each case starts from a fresh copy of the good set, with one file replaced or removed. After
    // the failed import, every byte under the parent must match the snapshot.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const QString src = tmp.filePath(QStringLiteral("src"));
        QDir(src).removeRecursively();
        copyDir(kGood, src);
        const QString file = src + u'/' + QLatin1String(c.file);
        if (c.content)
            writeAll(file, QByteArray(c.content->data(), static_cast<qsizetype>(c.content->size())));
        else
            QFile::remove(file);

        EXPECT_EQ(importError(src, data), QString::fromUtf8(c.message));
        EXPECT_TRUE(snapshot(parent) == before) << "data directory changed, or a work directory was left";
    }
}

TEST(CsvImport, ReplacesTablesAndDbIniOfAnEarlierImport)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("de"));
    ImportCsv(kGood, data);
    const QString src = tmp.filePath(QStringLiteral("src"));
    copyDir(kGood, src);
    writeAll(src + QStringLiteral("/areacode.csv"), "ShemeID,AreaCode\n9,0221\n");
    writeAll(src + QStringLiteral("/db.ini"), "[Database]\r\nDataDate=02.03.2005\r\n");
    ImportCsv(src, data);
    EXPECT_EQ(rows(data, AreaCodeTableDef()), QStringList{QStringLiteral("i:9|t:0221")});
    EXPECT_EQ(readAll(data + QStringLiteral("/db.ini")), QByteArray("[Database]\r\nDataDate=02.03.2005\r\n"));
    // Only de and src are left beside each other, so the second import leaves no work or swap
    // directory next to the data.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("de"), QStringLiteral("src")}));
}

// What a data directory holds: the rows of each table and the bytes of db.ini.
QStringList setContent(const QString& dataDir)
{
    QStringList content;
    for (const TableDef* def : kTables)
        content << rows(dataDir, *def);
    // db.ini is read as Latin-1 so its bytes map one-to-one onto characters and compare exactly.
    content << QString::fromLatin1(readAll(dataDir + QStringLiteral("/db.ini")));
    return content;
}

// A second set: the good one with another data date and one provider renamed.
QString changedSet(const QString& dir)
{
    copyDir(kGood, dir);
    for (const char* name : {"db.ini", "Anbieter.csv"}) {
        QByteArray bytes = readAll(dir + u'/' + QLatin1String(name));
        // Both replacements are applied to both files; each file is changed only by the text it
        // contains.
        bytes.replace("DataDate=01.03.2005", "DataDate=15.03.2005").replace("Telekom", "Telekom Neu");
        writeAll(dir + u'/' + QLatin1String(name), bytes);
    }
    return dir;
}

// import-csv into a directory that holds a set replaces it through the recorded swap: killed
// before any of its steps, the next start finds the old set or the new one, never a mixture.
TEST(CsvImport, KilledAtAnyStepLeavesTheOldOrTheNewSet)
{
    QTemporaryDir tmp;
    const QString newSrc = changedSet(tmp.filePath(QStringLiteral("new-csv")));
    const QString reference = tmp.filePath(QStringLiteral("reference/de"));
    // The reference directory is imported twice to learn what the old set and the new set look
    // like, so each interrupted run can be compared against both.
    ImportCsv(kGood, reference);
    const QStringList oldSet = setContent(reference);
    ImportCsv(newSrc, reference);
    const QStringList newSet = setContent(reference);
    ASSERT_NE(oldSet, newSet);

    bool finished = false;
    int sawOld = 0;
    int sawNew = 0;
    // Each round kills the child at one swap step later than the last. Once stopAt passes the last
    // step, the child finishes and exits 0, which ends the loop. The bound of 100 keeps the loop
    // finite if it never finishes.
    for (int stopAt = 1; !finished && stopAt < 100; ++stopAt) {
        SCOPED_TRACE(stopAt);
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data/de"));
        // Every round starts from a fresh home holding the old set.
        ImportCsv(kGood, data);
        QProcess child;
        child.start(QStringLiteral(KALVENTO_BIN_DIR "/csv_import_child"),
                    {newSrc, data, QString::number(stopAt)});
        ASSERT_TRUE(child.waitForFinished(30000));
        finished = child.exitCode() == 0;
        // The next start.
        RecoverDataSwap(DataSwapDir(data), data);
        EXPECT_FALSE(QFileInfo::exists(DataSwapDir(data) + u'/' + kDataSwapStateName));
        const QStringList found = setContent(data);
        EXPECT_TRUE(found == oldSet || found == newSet);
        sawOld += found == oldSet;
        sawNew += found == newSet;
    }
    EXPECT_TRUE(finished);
    // Kills before the swap was recorded must leave the old set; more than one kill after it must
    // have been completed to the new set.
    EXPECT_GE(sawOld, 1); // killed before its record: the old set
    EXPECT_GT(sawNew, 1); // killed after it: the swap is completed
}

// A swap left by an installation killed right after recording it is settled before an import
// records its own: the import is what stays, also after the next start.
TEST(CsvImport, ASwapLeftBehindIsSettledBeforeTheImport)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data/de"));
    ImportCsv(kGood, data);
    const QString swapDir = DataSwapDir(data);
    // The installation: its new files unpacked, its swap recorded, then killed.
    const QString staged = tmp.filePath(QStringLiteral("staged/de"));
    ImportCsv(kGood, staged);
    QDir().mkpath(swapDir);
    // The good set has no destination tables, so the optional file names are left out of the swap.
    QStringList names; // the set has no destinations abroad
    for (const QString& name : DataSetFileNames()) {
        if (!OptionalDataSetFileNames().contains(name))
            names << name;
    }
    for (const QString& name : names)
        ASSERT_TRUE(QFile::copy(staged + u'/' + name, swapDir + u'/' + name));
    struct Killed
    {
    };
    // Every step but the recording throws. SwapInDataSet therefore writes its state and is
    // interrupted at its next step, like an installation killed just after recording; the state
    // file is asserted to remain.
    SetDataSwapHook([](const QString& step) {
        if (step != QStringLiteral("record forward"))
            throw Killed{};
    });
    EXPECT_THROW(SwapInDataSet(swapDir, data, names, {}), Killed);
    SetDataSwapHook({});
    ASSERT_TRUE(QFileInfo::exists(swapDir + u'/' + kDataSwapStateName));

    const QString newSrc = changedSet(tmp.filePath(QStringLiteral("new-csv")));
    // The import must settle the old swap before recording its own, so no state file is left
    // afterwards. The recovery that follows must then leave the imported content untouched,
    // including the renamed provider.
    ImportCsv(newSrc, data);
    EXPECT_FALSE(QFileInfo::exists(swapDir + u'/' + kDataSwapStateName));
    const QStringList imported = setContent(data);
    RecoverDataSwap(swapDir, data);
    EXPECT_EQ(setContent(data), imported);
    EXPECT_NE(imported.join(u'\n').indexOf(QStringLiteral("Telekom Neu")), -1);
}

TEST(CsvExport, WritesImportFormAndRoundTrips)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("a"));
    const QString out = tmp.filePath(QStringLiteral("csv"));
    const QString again = tmp.filePath(QStringLiteral("b"));
    ImportCsv(kGood, data);
    ExportCsv(data, out);

    // Columns come in table order, NULL as an empty cell, booleans as 1/0, and reals in shortest
    // form (60, not 60.0). Rows are in key order.
    EXPECT_EQ(
        readAll(out + QStringLiteral("/Tarifedt.csv")),
        QByteArray("ID,TarifID,KostenMin,KostenAufbau,Mo,Di,Mi,Do,Fr,Sa,So,VonH,BisH,Takt1,Takt2,Visible\n"
                   "1,1,4.5,,1,1,1,1,1,0,0,9,18,60,60,1\n"
                   "2,1,1.5,0.1,1,1,1,1,1,1,1,18,9,60,1,1\n"
                   "3,5,0.95,5.8,1,1,1,1,1,1,1,0,0,1,1,1\n"
                   "4,6,29,,0,0,0,0,0,1,1,0,0,90,90,0\n"));
    // Splitting on '\n' cuts Anbieter 7's quoted two-line note across two elements. Its inner
    // quotes are written doubled.
    const QList<QByteArray> anbieter = readAll(out + QStringLiteral("/Anbieter.csv")).split('\n');
    EXPECT_EQ(anbieter[0],
              "AnbieterKurz,Anschrift,AnbieterVoll,ID,URL,TelInfo,TelTech,Fax,Mail,Stand,Notiz,Visible");
    EXPECT_EQ(anbieter[1], "Deutsche Telekom,,,1,,,,,,2005-03-01,,1");
    EXPECT_EQ(anbieter[2], "Tele Nord,,,3,,,,,,,,0"); // key order, not file order
    EXPECT_EQ(anbieter[3], "Süd-Östliche Fernmelde ÄÖ,,,7,,,,,,,\"Zwei Zeilen");
    EXPECT_EQ(anbieter[4], "mit \"\"Zitat\"\", und Komma\",1");
    EXPECT_EQ(readAll(out + QStringLiteral("/db.ini")), readAll(kGood + QStringLiteral("/db.ini")));

    // Importing the export must give the same typed rows for every table.
    ImportCsv(out, again);
    for (const TableDef* def : kTables) {
        SCOPED_TRACE(def->name);
        EXPECT_EQ(rows(again, *def), rows(data, *def));
    }
}

TEST(CsvExport, FloatsRoundTripExactlyWithCrLf)
{
    QTemporaryDir tmp;
    const QString src = tmp.filePath(QStringLiteral("src"));
    copyDir(kGood, src);
    // The same values in many notations: an exponent, a leading plus, ".5", "7." and 1.5E3.
    writeAll(src + QStringLiteral("/Tarifedt.csv"), "ID,KostenMin,KostenAufbau,Takt1\n"
                                                    "1,0.1,1e-7,+60\n"
                                                    "2,0.30000000000000004,-2.5,1.5E3\n"
                                                    "3,123456789.123456789,.5,7.\n");
    const QString data = tmp.filePath(QStringLiteral("a"));
    ImportCsv(src, data);
    const QString out = tmp.filePath(QStringLiteral("csv"));
    ExportCsv(data, out, CsvLineEnd::CrLf);
    const QList<QByteArray> lines = readAll(out + QStringLiteral("/Tarifedt.csv")).split('\n');
    // Four lines each ending in CRLF, so five pieces after the split, the last one empty, and each
    // line ends in \r. The export writes the shortest form that reads back to the same double:
    // 1e-07, 1500, 60. The 123456789.123456789 value is cut to 17 significant digits. Columns
    // absent from the source are empty.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1], "1,,0.1,1e-07,,,,,,,,,,60,,\r");
    EXPECT_EQ(lines[2], "2,,0.30000000000000004,-2.5,,,,,,,,,,1500,,\r");
    EXPECT_EQ(lines[3], "3,,123456789.12345679,0.5,,,,,,,,,,7,,\r");

    const QString again = tmp.filePath(QStringLiteral("b"));
    ImportCsv(out, again);
    EXPECT_EQ(rows(again, TarifedtTableDef()), rows(data, TarifedtTableDef()));
}

TEST(CsvExport, WritesAllFilesOrNone)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    ImportCsv(kGood, data);
    const QString out = tmp.filePath(QStringLiteral("out"));
    ExportCsv(data, out);
    // The export directory now holds a hand-edited table and a file the export does not own. A
    // failing export must leave both as they are.
    writeAll(out + QStringLiteral("/Tarife.csv"), "edited by hand\n");
    writeAll(out + QStringLiteral("/notes.txt"), "mine");
    const auto before = snapshot(out);

    // The third table is missing: the first two were written already when the export fails.
    const QString broken = tmp.filePath(QStringLiteral("broken"));
    copyDir(data, broken);
    // Without the third table's file, the export throws after it has already written the first two
    // tables. None of them may replace the files in out.
    QFile::remove(broken + QStringLiteral("/Tarifedt.DAT"));
    EXPECT_THROW(ExportCsv(broken, out), KalventoError);
    EXPECT_TRUE(snapshot(out) == before) << "files replaced, or a work directory left";

    const QString fresh = tmp.filePath(QStringLiteral("fresh"));
    // A failed export into a path that does not exist yet must not leave the directory behind.
    EXPECT_THROW(ExportCsv(broken, fresh), KalventoError);
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // Every file is written but one cannot be moved in: the others are not moved either.
    QFile::remove(out + QStringLiteral("/db.ini"));
    // A directory named db.ini blocks moving the new db.ini in. All files get written, but none of
    // them may be moved into place.
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/db.ini")));
    const auto blocked = snapshot(out);
    EXPECT_THROW(ExportCsv(data, out), KalventoError);
    EXPECT_TRUE(snapshot(out) == blocked);
}

TEST(CsvCli, ExitCodesAndOneErrorLine)
{
    const QString cli = QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli");
    QTemporaryDir tmp;
    // Runs the command-line tool and returns its exit code. It also hands back standard error when
    // asked.
    const auto run = [&](const QStringList& args, QByteArray* err = nullptr) {
        QProcess p;
        p.start(cli, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (err)
            *err = p.readAllStandardError();
        return p.exitCode();
    };
    const QString data = tmp.filePath(QStringLiteral("de"));
    EXPECT_EQ(run({QStringLiteral("import-csv"), kGood, data}), 0);
    EXPECT_EQ(run({QStringLiteral("export-csv"), data, tmp.filePath(QStringLiteral("out"))}), 0);

    const QString src = tmp.filePath(QStringLiteral("src"));
    copyDir(kGood, src);
    writeAll(src + QStringLiteral("/Tarifedt.csv"), "ID,KostenMin\n1,\"1,5\"\n");
    QByteArray err;
    // Bad input exits 2 with one line, prefixed with the tool's name. Importing the same set into
    // a new path also fails, and the path must not be created.
    EXPECT_EQ(run({QStringLiteral("import-csv"), src, data}, &err), 2);
    EXPECT_EQ(err, "kalvento-cli: Tarifedt.csv:2: KostenMin: keine Zahl \"1,5\"\n");
    EXPECT_EQ(run({QStringLiteral("import-csv"), src, tmp.filePath(QStringLiteral("new/de"))}), 2);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("new/de"))));

    // No tables to export: a failure, not bad input.
    EXPECT_EQ(run({QStringLiteral("export-csv"), src, tmp.filePath(QStringLiteral("out2"))}, &err), 1);
    // import-csv with only a source and no data directory also exits 2.
    EXPECT_EQ(run({QStringLiteral("import-csv"), src}), 2);
}

namespace {

// The good set with destinations abroad: two Ziele, tariffs 1 and 5 serving them.
QString setWithDestinations(const QString& dir)
{
    // The tariffs referenced, 1 and 5, exist in the good Tarife.csv.
    copyDir(kGood, dir);
    writeAll(dir + QStringLiteral("/Ziele.csv"), "Ziel,Name\n90,Türkei\n905,Türkei Mobilfunk\n");
    writeAll(dir + QStringLiteral("/TarifZiele.csv"), "TarifID,Ziel\n1,90\n5,90\n5,905\n");
    return dir;
}

} // namespace

TEST(CsvImport, DestinationsComeAsAPairAreCheckedAndLeaveWithASetWithoutThem)
{
    QTemporaryDir tmp;
    const QString src = setWithDestinations(tmp.filePath(QStringLiteral("src")));
    const QString data = tmp.filePath(QStringLiteral("home/data/de"));
    ImportCsv(src, data);
    // Ziel keys are stored as text, so a prefix with leading digits stays as written. TarifID is
    // stored as an integer.
    EXPECT_EQ(rows(data, ZieleTableDef()),
              (QStringList{QStringLiteral("t:90|t:Türkei"), QStringLiteral("t:905|t:Türkei Mobilfunk")}));
    EXPECT_EQ(
        rows(data, TarifZieleTableDef()),
        (QStringList{QStringLiteral("i:1|t:90"), QStringLiteral("i:5|t:90"), QStringLiteral("i:5|t:905")}));

    struct Case
    {
        const char* file;
        std::optional<std::string_view> content; // none: the file is missing
        const char* message;
    } cases[] = {
        {"Ziele.csv", std::nullopt,
         "Ziele.csv: Datei fehlt (Ziele.csv und TarifZiele.csv gibt es nur zusammen)"},
        {"TarifZiele.csv", std::nullopt,
         "TarifZiele.csv: Datei fehlt (Ziele.csv und TarifZiele.csv gibt es nur zusammen)"},
        {"Ziele.csv", "Ziel,Name\n90,Türkei\n9a,X\n",
         "Ziele.csv:3: Ziel: kein Ziel aus 1 bis 15 Ziffern \"9a\""},
        {"Ziele.csv", "Ziel,Name\n+90,Türkei\n", "Ziele.csv:2: Ziel: kein Ziel aus 1 bis 15 Ziffern \"+90\""},
        {"Ziele.csv", "Ziel,Name\n1234567890123456,X\n",
         "Ziele.csv:2: Ziel: kein Ziel aus 1 bis 15 Ziffern \"1234567890123456\""},
        {"Ziele.csv", "Ziel,Name\n90,Türkei\n905,A\n90,B\n",
         "Ziele.csv:4: Ziel: 90 doppelt (schon in Zeile 2)"},
        {"Ziele.csv", "Ziel,Name\n90,\n", "Ziele.csv:2: Name: Pflichtfeld leer"},
        {"TarifZiele.csv", "TarifID,Ziel\n1,90\n2,90\n",
         "TarifZiele.csv:3: TarifID: Tarif 2 steht nicht in Tarife.csv"},
        {"TarifZiele.csv", "TarifID,Ziel\n1,44\n",
         "TarifZiele.csv:2: Ziel: Ziel 44 steht nicht in Ziele.csv"},
        {"TarifZiele.csv", "TarifID,Ziel\n1,\n", "TarifZiele.csv:2: Ziel: Pflichtfeld leer"},
        {"TarifZiele.csv", "TarifID,Ziel\n,90\n", "TarifZiele.csv:2: TarifID: Pflichtfeld leer"},
    };
    const QString parent = tmp.filePath(QStringLiteral("home/data"));
    // Taken after the good import with destinations, so every failing case below must leave that
    // state byte for byte.
    const auto before = snapshot(parent);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const QString bad = tmp.filePath(QStringLiteral("bad"));
        QDir(bad).removeRecursively();
        setWithDestinations(bad);
        const QString file = bad + u'/' + QLatin1String(c.file);
        if (c.content)
            writeAll(file, QByteArray(c.content->data(), static_cast<qsizetype>(c.content->size())));
        else
            QFile::remove(file);
        EXPECT_EQ(importError(bad, data), QString::fromUtf8(c.message));
        EXPECT_TRUE(snapshot(parent) == before) << "data directory changed, or a work directory was left";
    }

    // Exported and read back whole; a set without the two files replaces the destinations too.
    const QString out = tmp.filePath(QStringLiteral("out"));
    ExportCsv(data, out);
    // The pairs are exported in the order they were imported.
    EXPECT_EQ(readAll(out + QStringLiteral("/TarifZiele.csv")),
              QByteArray("TarifID,Ziel\n1,90\n5,90\n5,905\n"));
    const QString again = tmp.filePath(QStringLiteral("again"));
    ImportCsv(out, again);
    for (const TableDef* def : DestinationTableDefs())
        EXPECT_EQ(rows(again, *def), rows(data, *def));
    // Importing a set without the two files removes the destination tables from the data
    // directory. An export then writes no Ziele.csv.
    ImportCsv(kGood, data);
    for (const TableDef* def : DestinationTableDefs())
        EXPECT_FALSE(QFileInfo::exists(data + u'/' + QLatin1String(def->fileName))) << def->fileName;
    const QString plain = tmp.filePath(QStringLiteral("plain"));
    ExportCsv(data, plain);
    EXPECT_FALSE(QFileInfo::exists(plain + QStringLiteral("/Ziele.csv")));
}
