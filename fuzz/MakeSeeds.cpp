// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of every fuzz target into DIR/<target>, from the project's own data: the
// demo data set (its CSV files, its tables, its prepared copy, its db.ini), archives made by the
// writer, settings and update information made by the program's own writers, and typical stored
// names and requests.
#include "FuzzSupport.h"
#include "UpdateKeys.h"
#include "archive/TBackupWriter.h"
#include "core/Helpers.h"
#include "engine/PreparedTarifsCache.h"
#include "settings/Scrambler.h"
#include "tariffdb/Schema.h"
#include "tariffdb/TariffDatabase.h"

#include <QFile>

#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the directory as needed and writes the bytes unchanged. A second seed with the same name
// replaces the first.
void put(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

void put(const fs::path& dir, const std::string& name, const QByteArray& bytes)
{
    put(dir, name, bytes.toStdString());
}

// A missing source file ends the program with status 1 instead of leaving an incomplete corpus.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::cerr << "cannot read " << path.toStdString() << "\n";
        std::exit(1);
    }
    return f.readAll();
}

// A byte for the harness's choices in front of the bytes.
QByteArray led(char first, const QByteArray& bytes)
{
    // For example, led(2, "ab") gives the three bytes 0x02, 'a', 'b'.
    return QByteArray(1, first) + bytes;
}

// The seeds of the targets that read the tariff data, from the demo data set.
void tariffSeeds(const fs::path& out)
{
    const QString source = QStringLiteral(KALVENTO_SOURCE_DIR "/data/de/");
    // Unlike source, which holds the CSV files, this directory holds the tables built from them by
    // FuzzProgramDir.
    const QString dataDir = FuzzProgramDir() + QStringLiteral("data/de/");
    const TableDef* const tables[] = {&AnbieterTableDef(), &TarifeTableDef(), &TarifedtTableDef(),
                                      &AreaCodeTableDef()};
    // The lead byte i selects tables[i]. The CSV harness picks the table by its first byte modulo
    // 4 from an array in the same order.
    for (char i = 0; i < 4; ++i) {
        const TableDef& def = *tables[int(i)];
        const QByteArray csv = readFile(source + CsvFileName(def));
        put(out / "csv_import", def.name, led(i, csv));
        // The -head seed keeps the first line including its '\n'. Without a newline, indexOf gives
        // -1, left(0) is empty, and the seed is just the lead byte.
        put(out / "csv_import", std::string(def.name) + "-head", led(i, csv.left(csv.indexOf('\n') + 1)));
        const QByteArray table = readFile(dataDir + QLatin1String(def.fileName));
        // The page_salvage seeds lead with the table's field count minus one.
        const char columns = static_cast<char>(def.fields.size() - 1);
        put(out / "page_salvage", def.name, led(columns, table));
        // Damaged: the first page (the schema) gone, and the file cut in the middle.
        put(out / "page_salvage", std::string(def.name) + "-nohead",
            led(columns, QByteArray(4096, '\0') + table.mid(4096)));
        // Keeps half the table plus 100 bytes, so a 20000-byte table is cut to 10100.
        put(out / "page_salvage", std::string(def.name) + "-cut",
            led(columns, table.left(table.size() / 2 + 100)));
    }

    const QByteArray dbIni = readFile(source + QStringLiteral("db.ini"));
    const QByteArray settings =
        "[Settings]\r\nAutorun=1\r\nMinToTray=0\r\nIgnore0190=$1\r\n"
        "[Update]\r\nLastCheck=14.12.26 08:15:00\r\nURL.Update=http://127.0.0.1/k.ver\r\n"
        "[Banner1]\r\nURL=http://127.0.0.1/b.gif\r\nDays=0x7F\r\n";
    put(out / "ini", "db.ini", dbIni);
    put(out / "ini", "settings", settings);
    KeyScrambler();
    put(out / "scrambled", "db.ini", ScrambleBytes(dbIni, QStringLiteral("db.ini")));
    put(out / "scrambled", "settings", ScrambleBytes(settings, QStringLiteral("settings")));

    // SHA256.Data holds 64 characters, the length of a hex SHA-256 digest.
    const QByteArray info =
        "[Update]\r\nPrgVer=1.0.5\r\nDataDate=01.12.26 00:00:00\r\n"
        "URL.Update=http://127.0.0.1/kalvento.ver\r\nURL.Install=http://127.0.0.1/i?v=%ver&id=%instid\r\n"
        "URL.Data=http://127.0.0.1/data.db\r\nFlags=DS\r\nSize.Data=1234\r\n"
        "SHA256.Data=" +
        QByteArray(64, 'a') + "\r\n[Banner1]\r\nURL=http://127.0.0.1/b.gif\r\n";
    put(out / "update_info_plain", "info", info);
    put(out / "update_info_plain", "unsigned-prgver", QByteArray("[Update]\r\nPrgVer=-1\r\n"));
    // The signed text and the bare text are scrambled the same way, so the signed harness gets one
    // seed with a signature and one without.
    const QByteArray signedInfo = SignUpdateText(info, FuzzUpdateKey().secretKey);
    put(out / "update_info_signed", "info", ScrambleBytes(signedInfo, QStringLiteral("info")));
    put(out / "update_info_signed", "unsigned", ScrambleBytes(info, QStringLiteral("info")));

    TariffDatabase db(FuzzProgramDir(), dataDir);
    db.OpenTariffDatabase();
    const PreparedTarifs prepared(db);
    const QByteArray saved = prepared.save();
    // The saved form with its last 8 bytes dropped, under lead byte 0. The file written by the
    // cache goes under lead byte 1.
    put(out / "prepared", "demo", led(0, saved.left(saved.size() - 8)));
    QTemporaryDir cacheDir;
    const PreparedTarifsCache cache(dataDir, cacheDir.path());
    cache.store(prepared);
    put(out / "prepared", "demo-file", led(1, readFile(cache.path())));

    // Covers repeated and percent-encoded parameters, '+' for a space, paths with and without a
    // query, an unknown path, and numbers in tel: form.
    const char* const requests[] = {"/query?target=1&duration=1&hour=20&day=0&today=2026-12-14",
                                    "/query?target=0&duration=5&hour=7&area-code=030&exclude-0190=1",
                                    "/query?target=2&duration=0&hour=23&day=2&today=2026-12-24",
                                    "/query?target=1&duration=2&hour=9&at=09:59:30&seconds=95&whole-call=1",
                                    "/query?target=1&target=2",
                                    "/query?target=%31&duration=1&hour=+20",
                                    "/health",
                                    "/health?x=1",
                                    "/other",
                                    "/dial?number=%2B90%20532%20123%2045%2067&hour=20",
                                    "/query?number=tel:%2B44-20-7946-0018&today=2026-12-14",
                                    "/query?destination=905&hour=10"};
    int n = 0;
    for (const char* r : requests)
        put(out / "lookup", "request" + std::to_string(n++), std::string(r));
    // Numbers in the forms people write them (the first byte: own area code, place).
    const char* const numbers[] = {"\x01"
                                   "030 1234567",
                                   "\x03"
                                   "+49 (0)30 123 45-67",
                                   "\x02"
                                   "0171/1234567",
                                   "\x01"
                                   "1234567",
                                   "\x03"
                                   "+90 532 123 45 67",
                                   "\x00"
                                   "0090 212 1234567",
                                   "\x02"
                                   "tel:+1-212-555-1234",
                                   "\x01"
                                   "tel:+44.20;ext=1",
                                   "\x00"
                                   "+999 1",
                                   "\x01"
                                   "0800 1234567",
                                   "\x03"
                                   "112"};
    n = 0;
    for (const char* number : numbers)
        put(out / "number", "number" + std::to_string(n++), std::string(number));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: make_seeds DIR\n";
        return 2;
    }
    // Only the restore and name directories are created here. tariffSeeds creates its own
    // directories through put.
    const fs::path out = argv[1], work = out / "work", restoreSeeds = out / "restore",
                   nameSeeds = out / "name";
    fs::create_directories(work);
    fs::create_directories(restoreSeeds);
    fs::create_directories(nameSeeds);
    tariffSeeds(out);

    std::string text;
    // Stops at the first line that brings the text to 20000 bytes or more. The i % 97 gives 97
    // different tariff names, so the text repeats but not line for line.
    for (int i = 0; text.size() < 20000; ++i)
        text += "Anbieter;01013;Tarif " + std::to_string(i % 97) + ";0,0149;Takt 60/60\r\n";
    // 3000 bytes that hardly compress. Each byte is the top 8 bits of a linear congruential state
    // seeded with 1, so every run writes the same bytes.
    std::string noise(3000, '\0');
    unsigned x = 1;
    for (auto& c : noise)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    put(work, "text.txt", text);
    put(work, "noise.bin", noise);
    put(work, "empty.txt", std::string());
    // The empty file adds a member of zero length.
    const std::vector<BackupMember> members = {{work / "text.txt", "C:\\data\\de\\Tarife.DAT"},
                                               {work / "noise.bin", "C:\\data\\de\\noise.bin"},
                                               {work / "empty.txt", "C:\\empty.txt"}};
    struct Seed
    {
        const char* name;
        TCompressionLevel level;
        std::int64_t maxSize;
        bool list;
        unsigned char options;
    };
    // The four archives differ in compression level, saved file list and option byte. Only volumes
    // sets a size limit, which lets the writer produce more than one volume.
    const Seed seeds[] = {{"fastest", TCompressionLevel::clFastest, 0, false, 0x00},
                          {"stored_fullpath", TCompressionLevel::clNone, 0, true, 0x08},
                          {"max_newer", TCompressionLevel::clMax, 0, true, 0x02},
                          {"volumes", TCompressionLevel::clDefault, 17000, false, 0x08}};
    for (const auto& s : seeds) {
        TBackupWriter writer;
        writer.setBackupTitle("Seed");
        writer.setCompressionLevel(s.level);
        writer.setMaxSize(s.maxSize);
        writer.setSaveFileList(s.list);
        // Backup returns the paths it wrote. The first is always read, so at least one volume is
        // expected.
        const auto volumes = writer.Backup(members, work / (std::string(s.name) + ".db"));
        std::string seed(1, static_cast<char>(s.options));
        seed += readAll(volumes[0]);
        // The harness knows two volumes; the seed keeps the first two.
        if (volumes.size() > 1)
            seed += "\nVOLUME2\n" + readAll(volumes[1]);
        put(restoreSeeds, s.name, seed);
    }
    // Each escape stands as its own literal because \x takes in every hex digit that follows.
    // "\x01C" would be read as one escape, and so would "\xDFe", which is why "e" is split off.
    const char* names[] = {"\x00"
                           "C:\\data\\de\\Tarife.DAT",
                           "\x01"
                           "C:\\data\\de\\Tarife.DAT",
                           "\x01"
                           "C:\\a\\..\\b",
                           "\x00"
                           "FILE:LIST",
                           "\x01"
                           "C:\\Gr\xF6\xDF"
                           "e\\x.txt",
                           "\x00"
                           "NEXT:DISK002"};
    int i = 0;
    for (const char* n : names) {
        // The option byte may be 0, so the length is counted from the name behind it.
        const std::string bytes(n, 1 + std::char_traits<char>::length(n + 1));
        put(nameSeeds, "name" + std::to_string(i++), bytes);
    }
    // Only the seed directories remain. The archives and their sources are removed.
    fs::remove_all(work);
    return 0;
}
