// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpora: archives made by the writer (with the option byte in front) and
// typical stored names.
#include "archive/TBackupWriter.h"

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

void put(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: make_seeds WORK_DIR RESTORE_SEEDS NAME_SEEDS\n";
        return 2;
    }
    const fs::path work = argv[1], restoreSeeds = argv[2], nameSeeds = argv[3];
    fs::create_directories(work);
    fs::create_directories(restoreSeeds);
    fs::create_directories(nameSeeds);

    std::string text;
    for (int i = 0; text.size() < 20000; ++i)
        text += "Anbieter;01013;Tarif " + std::to_string(i % 97) + ";0,0149;Takt 60/60\r\n";
    std::string noise(3000, '\0');
    unsigned x = 1;
    for (auto& c : noise)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    put(work, "text.txt", text);
    put(work, "noise.bin", noise);
    put(work, "empty.txt", "");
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
        const auto volumes = writer.Backup(members, work / (std::string(s.name) + ".db"));
        std::string seed(1, static_cast<char>(s.options));
        seed += readAll(volumes[0]);
        // The harness knows two volumes; the seed keeps the first two.
        if (volumes.size() > 1)
            seed += "\nVOLUME2\n" + readAll(volumes[1]);
        put(restoreSeeds, s.name, seed);
    }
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
    return 0;
}
