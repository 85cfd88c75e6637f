// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/TBackupWriter.h"
#include "ArchiveBytes.h"
#include "TestSupport.h"
#include "archive/ArchivePaths.h"
#include "archive/TBackupFile.h"

#include <gtest/gtest.h>

namespace {

// One parameter set for the round-trip test: the compression level, the volume size limit (0 means
// the test expects a single volume), and whether the writer also stores its file list.
struct WriterCase
{
    std::string name;
    TCompressionLevel level;
    std::int64_t maxSize;
    bool fileList;
};

// gtest calls this to print a parameter in failure messages, so a failing case shows its name
// rather than a byte dump of the struct.
void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

// Files that reach every path of the writer: empty, one short block, exactly one full block,
// several blocks, incompressible data (stored blocks), a Windows-1252 name, a large file.
const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"leer.txt", ""},
    {"kurz.txt", "Tarife vom 01.02.03\r\n"},
    {"block.txt", TextLike(16384, 3)},
    {"data/de/Tarife.DAT", TextLike(70000, 5)},
    {"data/de/zufall.bin", RandomBytes(40000)},
    {"Gr\xC3\xB6\xC3\x9F"
     "e.txt",
     TextLike(3000, 9)},
    {"gross.txt", TextLike(700000, 11)}, // several of the disk writer's chunks
};

class WriterCases : public ::testing::TestWithParam<WriterCase>
{
};

// Packs every file of kFiles with one parameter set, restores the archive with TBackupFile and
// requires the same bytes, the same packed dates and one volume prompt for each volume after the
// first.
TEST_P(WriterCases, EveryArchiveReadsBackByteForByte)
{
    const WriterCase& c = GetParam();
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    std::vector<BackupMember> members;
    std::map<std::string, std::string> expected;
    for (const auto& [name, content] : kFiles) {
        // The name goes through std::u8string so its UTF-8 bytes become the path as UTF-8,
        // whatever the narrow locale is.
        const fs::path source = root / "src" / fs::path(std::u8string(name.begin(), name.end()));
        WriteFile(source, content);
        // Dates two seconds apart from an even second survive the packed form exactly.
        SetFileDate(source, ArchiveBytes::kDate + static_cast<std::int32_t>(members.size()));
        // Cp1252FromPath clears or sets ok; the stored name is "C:\pub\" plus the Windows-1252
        // form of the name, so the UTF-8 name "Größe.txt" must convert.
        bool ok = false;
        members.push_back(
            {source, "C:\\pub\\" + Cp1252FromPath(fs::path(std::u8string(name.begin(), name.end())), &ok)});
        ASSERT_TRUE(ok);
        // Restoring with full paths is expected to drop the drive and rebuild pub/<name> under
        // out, which is how Tree keys the restored files.
        expected["pub/" + name] = content;
    }
    TBackupWriter writer;
    writer.setBackupTitle("Tarifdaten");
    writer.setCompressionLevel(c.level);
    writer.setMaxSize(c.maxSize);
    writer.setSaveFileList(c.fileList);
    const fs::path archive = root / "Kalvento.db";
    // Backup returns the written volume paths in order; the first is the archive path itself.
    const auto volumes = writer.Backup(members, archive);

    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front(), archive);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        if (i > 0) {
            char ext[24];
            // Later volumes keep the stem and number the extension from 2 with three digits, so i
            // = 1 gives Kalvento.002 and i = 9 gives Kalvento.010; 24 chars hold any size_t.
            std::snprintf(ext, sizeof ext, ".%03zu", i + 1);
            EXPECT_EQ(volumes[i], root / ("Kalvento" + std::string(ext)));
        }
        if (c.maxSize > 0) {
            EXPECT_LE(static_cast<std::int64_t>(fs::file_size(volumes[i])), c.maxSize);
        }
    }
    // The input is about 829 000 bytes (0 + 21 + 16384 + 70000 + 40000 + 3000 + 700000), so a
    // limit of 20000 or 16500 must split it into more than two volumes.
    if (c.maxSize > 0) {
        EXPECT_GT(volumes.size(), 2u);
    } else {
        EXPECT_EQ(volumes.size(), 1u);
    }

    // Constructed before Restore so it is the registered message service while volumes are
    // requested; each volume after the first is expected to cost exactly one box.
    RecordingMessages messages; // answers every volume prompt with OK
    TBackupFile reader;
    reader.setRestoreFullPath(true);
    std::vector<std::int32_t> dates;
    // Dates arrive in restore order; the loop below expects member order, and dates.at throws if
    // fewer files were restored than written.
    reader.OnRestoreFile = [&](fs::path&, std::int32_t date, bool&) { dates.push_back(date); };
    ASSERT_TRUE(reader.Restore(archive, root / "out"));
    EXPECT_EQ(Tree(root / "out"), expected);
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(dates.at(i), ArchiveBytes::kDate + static_cast<std::int32_t>(i));
    EXPECT_EQ(static_cast<int>(messages.boxes.size()), static_cast<int>(volumes.size()) - 1);
}

// The lambda names each instantiation after WriterCase::name, so the names must be unique and
// valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Writer, WriterCases,
                         ::testing::Values(WriterCase{"fastest", TCompressionLevel::clFastest, 0, false},
                                           WriterCase{"none", TCompressionLevel::clNone, 0, true},
                                           WriterCase{"default_list", TCompressionLevel::clDefault, 0, true},
                                           WriterCase{"max_volumes", TCompressionLevel::clMax, 20000, true},
                                           WriterCase{"none_volumes", TCompressionLevel::clNone, 16500,
                                                      false}),
                         [](const auto& info) { return info.param.name; });

// Reads the entries of a single-volume archive the writer made: names and block sizes.
struct Layout
{
    // Title text from the header.
    std::string title;
    // The header's size field, expected to be the sum of the members' original sizes.
    std::int32_t totalSize = 0;
    std::vector<std::string> names;
    // Per entry, its block size fields in order; a negative size marks a block stored without
    // compression, its magnitude being the byte count.
    std::vector<std::vector<std::int32_t>> blocks;
    // The concatenated stored bytes of the FILE:LIST entry.
    std::string fileList;
};

// Walks the archive as little more than a stream of int32 fields: title length and title, total
// size, one field read and dropped, then entries until a zero name length; each entry is name,
// four unchecked bytes, the "EC2\0" marker, then block sizes until zero, each followed by its
// bytes.
Layout parse(const std::string& a)
{
    using ArchiveFormat::GetInt32;
    Layout l;
    std::size_t at = 0;
    auto next = [&] {
        const std::int32_t v = GetInt32(a.data() + at);
        at += 4;
        return v;
    };
    const std::int32_t titleLength = next();
    l.title = a.substr(at, static_cast<std::size_t>(titleLength));
    at += static_cast<std::size_t>(titleLength);
    l.totalSize = next();
    next();
    // A zero name length ends the entry list; a zero block size ends the blocks of one entry.
    while (const std::int32_t n = next()) {
        l.names.push_back(a.substr(at, static_cast<std::size_t>(n)));
        at += static_cast<std::size_t>(n) + 4;
        EXPECT_EQ(a.substr(at, 4), std::string("EC2\0", 4));
        at += 4;
        l.blocks.emplace_back();
        while (const std::int32_t b = next()) {
            l.blocks.back().push_back(b);
            if (l.names.back() == "FILE:LIST")
                l.fileList += a.substr(at, static_cast<std::size_t>(-b));
            at += static_cast<std::size_t>(b < 0 ? -b : b);
        }
    }
    // Requires that the walk consumed the whole file, so no trailing bytes were written after the
    // last entry.
    EXPECT_EQ(at, a.size());
    return l;
}

// With 20000-byte inputs the block size shows up as 16384: 20000 splits into 16384 + 3616, random
// data stays stored in both blocks, the empty file has no blocks, and the list is appended last.
TEST(BackupWriter, WritesHeaderEntriesAndTheCheaperBlockForm)
{
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    WriteFile(root / "text.txt", TextLike(20000));
    WriteFile(root / "noise.bin", RandomBytes(20000));
    WriteFile(root / "empty.txt", "");
    TBackupWriter writer;
    writer.setBackupTitle("Titel");
    writer.setCompressionLevel(TCompressionLevel::clDefault);
    writer.setSaveFileList(true);
    writer.Backup({{root / "text.txt", "C:\\text.txt"},
                   {root / "noise.bin", "C:\\noise.bin"},
                   {root / "empty.txt", "C:\\empty.txt"}},
                  root / "a.db");
    const Layout l = parse(ReadFile(root / "a.db"));
    EXPECT_EQ(l.title, "Titel");
    // 20000 + 20000 + 0; the FILE:LIST entry does not count toward the total.
    EXPECT_EQ(l.totalSize, 40000);
    EXPECT_EQ(l.names,
              (std::vector<std::string>{"C:\\text.txt", "C:\\noise.bin", "C:\\empty.txt", "FILE:LIST"}));
    ASSERT_EQ(l.blocks.size(), 4u);
    ASSERT_EQ(l.blocks[0].size(), 2u);
    EXPECT_GT(l.blocks[0][0], 0);                                       // text shrinks: compressed
    EXPECT_EQ(l.blocks[1], (std::vector<std::int32_t>{-16384, -3616})); // noise does not: stored
    EXPECT_TRUE(l.blocks[2].empty());
    EXPECT_EQ(l.fileList, "C:\\text.txt\r\nC:\\noise.bin\r\nC:\\empty.txt\r\n");
}

// Checks the error codes: 1 for a source that cannot be read, 4 for a limit below one block and
// for an unwritable target; after all three, only the input file remains in the directory.
TEST(BackupWriter, FailuresRaiseAndLeaveNoVolumesBehind)
{
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    WriteFile(root / "a.txt", RandomBytes(50000));
    TBackupWriter writer;
    try {
        writer.Backup({{root / "missing.txt", "C:\\missing.txt"}}, root / "a.db");
        ADD_FAILURE();
    } catch (const BackupError& e) {
        EXPECT_EQ(e.code(), 1);
    }
    writer.setMaxSize(1000); // smaller than one block
    try {
        writer.Backup({{root / "a.txt", "C:\\a.txt"}}, root / "a.db");
        ADD_FAILURE();
    } catch (const BackupError& e) {
        EXPECT_EQ(e.code(), 4);
    }
    try {
        writer.setMaxSize(0);
        writer.Backup({{root / "a.txt", "C:\\a.txt"}}, root / "no" / "dir" / "a.db");
        ADD_FAILURE();
    } catch (const BackupError& e) {
        EXPECT_EQ(e.code(), 4);
    }
    EXPECT_EQ(Tree(root), (std::map<std::string, std::string>{{"a.txt", ReadFile(root / "a.txt")}}));
}

// Stored names are normalised lexically, lose their root, get "C:\" and backslashes, and are
// encoded as Windows-1252; "/srv/pub/../Tarife.DAT" thus collapses to "C:\srv\Tarife.DAT".
TEST(BackupWriter, StoredNamesAreWindowsPaths)
{
    EXPECT_EQ(TBackupWriter::StoredNameFor("data/de/Tarife.DAT"), "C:\\data\\de\\Tarife.DAT");
    EXPECT_EQ(TBackupWriter::StoredNameFor("./x/../y.txt"), "C:\\y.txt");
    const std::string outside = TBackupWriter::StoredNameFor("/srv/pub/../Tarife.DAT");
    EXPECT_EQ(outside, "C:\\srv\\Tarife.DAT");
    EXPECT_EQ(TBackupWriter::StoredNameFor(fs::path(u8"Größe.txt")), "C:\\Gr\xF6\xDF"
                                                                     "e.txt");
}

} // namespace
