// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/TBackupFile.h"
#include "ArchiveBytes.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using A = ArchiveBytes;
// Pre-existing destination files get this date. A member dated kOlder or kNewer is therefore one
// day older or newer than the file it meets.
constexpr std::int32_t kExisting = ArchiveBytes::kDate; // date given to files placed beforehand
constexpr std::int32_t kOlder = kExisting - (1 << 16);  // one day earlier
constexpr std::int32_t kNewer = kExisting + (1 << 16);  // one day later
// Only this exact text counts as a volume prompt. Every multi-volume case here asks only for disk
// 2.
const std::string kPrompt2 = "Please insert disk 2 and click OK to continue.";

// 40000 bytes are split at multiples of 16384, the largest block the cases accept (16385 is
// rejected). kPart1 and kPart2 hold 16384 bytes each and kPart3 the remaining 7232.
const std::string kText = TextLike(40000);
const std::string kPart1 = kText.substr(0, 16384);
const std::string kPart2 = kText.substr(16384, 16384);
const std::string kPart3 = kText.substr(32768);

// Flipping the lowest bit of the last byte damages only the Adler-32 checksum. In the "broken zlib
// trailer" case the whole of kPart1 still reaches the file before error 6 is reported.
std::string brokenTrailer()
{
    std::string z = A::Deflate(kPart1);
    z.back() = static_cast<char>(z.back() ^ 1);
    return z;
}

// Describes one parameterized restore run together with the files, result, error and prompts it
// must produce.
struct Case
{
    std::string name;
    std::vector<std::string> volumes{}; // the archive, then its volumes .002, .003...; none: no archive
    TRestoreMode mode = TRestoreMode::rmAll;
    bool fullPath = false;
    std::map<std::string, std::string> before{}; // destination files beforehand, dated kExisting
    std::deque<MessageAnswer> answers{};
    bool result = true;
    int errorCode = 0; // also expects exactly one error box with the code's message
    int thrown = 0;    // BackupError code raised out of Restore instead of a result
    std::map<std::string, std::string> after{};
    int prompts = 0;
};

// Keeps the test names readable in ctest.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// old.txt is one day older than the existing file, and fresh.txt has no existing file. Across the
// cases, rmAll writes both, rmNoOverwrite and rmNewer keep the existing old.txt, rmExisting only
// replaces files already there, and rmExistingNewer requires both an existing file and a newer
// member.
const A kModes = A().header()
                     .member("C:\\old.txt", kOlder)
                     .stored("new")
                     .endMember()
                     .member("C:\\fresh.txt")
                     .stored("fresh")
                     .endMember()
                     .end();
// Same archive as kModes, but old.txt is one day newer than the existing file. The rmNewer and
// rmExistingNewer cases therefore do replace it.
const A kModesNewer = A().header()
                          .member("C:\\old.txt", kNewer)
                          .stored("new")
                          .endMember()
                          .member("C:\\fresh.txt")
                          .stored("fresh")
                          .endMember()
                          .end();
// The first volume ends inside big.txt, with a NEXT:DISK002 entry in place of endMember. The
// second volume begins with a marker and continues big.txt's blocks before the next member.
const A kVolume1 = A().header().member("C:\\big.txt").stored("part1").endMember().nextDisk("002");
const A kVolume2 =
    A().marker().stored("part2").endMember().member("C:\\after.txt").stored("x").endMember().end();
const std::map<std::string, std::string> kOld = {{"old.txt", "existing"}};

// Cases with .thrown expect Restore to raise instead of returning. Cases with .errorCode expect
// false plus exactly one error box. The last case has no volumes at all and expects false without
// an error box. A wrong marker inside a member being unpacked yields error 1, while one in a
// member being read past or at a volume start raises code 5.
const std::vector<Case> kCases = {
    {.name = "empty archive", .volumes = {A().header().end()}},
    {.name = "stored compressed mixed and blockless members",
     .volumes = {A().header()
                     .member("C:\\d\\stored.txt")
                     .stored("ab")
                     .stored("cd")
                     .endMember()
                     .member("C:\\d\\zip.txt")
                     .compressed(kPart1)
                     .compressed(kPart2)
                     .endMember()
                     .member("C:\\d\\mixed.txt")
                     .compressed(kPart1)
                     .stored("xyz")
                     .compressed(kPart3)
                     .endMember()
                     .member("C:\\d\\empty.txt")
                     .endMember()
                     .end()},
     .after = {{"stored.txt", "abcd"},
               {"zip.txt", kPart1 + kPart2},
               {"mixed.txt", kPart1 + "xyz" + kPart3},
               {"empty.txt", ""}}},
    {.name = "file list is read past",
     .volumes = {A().header()
                     .member("FILE:LIST")
                     .stored("C:\\a.txt\r\n")
                     .endMember()
                     .member("C:\\a.txt")
                     .stored("a")
                     .endMember()
                     .end()},
     .after = {{"a.txt", "a"}}},
    {.name = "negative name lengths are skipped",
     .volumes = {A().header().int32(-7).member("a.txt").stored("a").endMember().int32(-1).end()},
     .after = {{"a.txt", "a"}}},
    {.name = "same file name later member wins",
     .volumes = {A().header()
                     .member("C:\\x\\f.txt")
                     .stored("first")
                     .endMember()
                     .member("C:\\y\\f.txt")
                     .stored("second")
                     .endMember()
                     .end()},
     .after = {{"f.txt", "second"}}},
    {.name = "same file name kept apart with full path",
     .volumes = {A().header()
                     .member("C:\\x\\f.txt")
                     .stored("first")
                     .endMember()
                     .member("C:\\y\\f.txt")
                     .stored("second")
                     .endMember()
                     .end()},
     .fullPath = true,
     .after = {{"x/f.txt", "first"}, {"y/f.txt", "second"}}},
    {.name = "older member rmAll",
     .volumes = {kModes},
     .before = kOld,
     .after = {{"old.txt", "new"}, {"fresh.txt", "fresh"}}},
    {.name = "older member rmNoOverwrite",
     .volumes = {kModes},
     .mode = TRestoreMode::rmNoOverwrite,
     .before = kOld,
     .after = {{"old.txt", "existing"}, {"fresh.txt", "fresh"}}},
    {.name = "older member rmNewer",
     .volumes = {kModes},
     .mode = TRestoreMode::rmNewer,
     .before = kOld,
     .after = {{"old.txt", "existing"}, {"fresh.txt", "fresh"}}},
    {.name = "older member rmExisting",
     .volumes = {kModes},
     .mode = TRestoreMode::rmExisting,
     .before = kOld,
     .after = {{"old.txt", "new"}}},
    {.name = "older member rmExistingNewer",
     .volumes = {kModes},
     .mode = TRestoreMode::rmExistingNewer,
     .before = kOld,
     .after = {{"old.txt", "existing"}}},
    {.name = "newer member rmNewer",
     .volumes = {kModesNewer},
     .mode = TRestoreMode::rmNewer,
     .before = kOld,
     .after = {{"old.txt", "new"}, {"fresh.txt", "fresh"}}},
    {.name = "newer member rmExistingNewer",
     .volumes = {kModesNewer},
     .mode = TRestoreMode::rmExistingNewer,
     .before = kOld,
     .after = {{"old.txt", "new"}}},
    {.name = "two volumes prompt answered",
     .volumes = {kVolume1, kVolume2},
     .after = {{"big.txt", "part1part2"}, {"after.txt", "x"}},
     .prompts = 1},
    {.name = "two volumes prompt cancelled",
     .volumes = {kVolume1, kVolume2},
     .answers = {MessageAnswer::Cancel},
     .result = false,
     .after = {{"big.txt", "part1"}},
     .prompts = 1},
    {.name = "volume continues a member read past",
     .volumes =
         {A().header().member("FILE:LIST").stored("list").endMember().nextDisk("002"),
          A().marker().stored("more list").endMember().member("C:\\a.txt").stored("a").endMember().end()},
     .after = {{"a.txt", "a"}},
     .prompts = 1},
    {.name = "broken zlib trailer",
     .volumes = {A().header()
                     .member("C:\\z.txt")
                     .block(brokenTrailer())
                     .endMember()
                     .member("C:\\later.txt")
                     .stored("l")
                     .endMember()
                     .end()},
     .result = false,
     .errorCode = 6,
     .after = {{"z.txt", kPart1}}},
    {.name = "wrong marker inside an unpacked member",
     .volumes =
         {A().header().int32(5).raw("a.txt").int32(A::kDate).raw(std::string("EC3\0", 4)).endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "wrong marker outside an unpacked member",
     .volumes = {A().header().int32(9).raw("FILE:LIST").int32(A::kDate).raw("EC2 ").endMember().end()},
     .thrown = 5},
    {.name = "wrong marker at the start of a volume",
     .volumes = {kVolume1, A().raw("XXXX").endMember().end()},
     .thrown = 5,
     .after = {{"big.txt", "part1"}},
     .prompts = 1},
    {.name = "unreadable header", .volumes = {A().int32(4).raw("Te")}, .thrown = 3},
    {.name = "negative title length", .volumes = {A().int32(-4).int32(0).int32(0).end()}, .thrown = 3},
    {.name = "truncated inside a block",
     .volumes = {A().header().member("C:\\a.txt").int32(-100).raw("short")},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "truncated inside a member read past",
     .volumes = {A().header().member("FILE:LIST").int32(-100).raw("short")},
     .result = false,
     .errorCode = 1},
    {.name = "archive ends without its end entry",
     .volumes = {A().header().member("C:\\a.txt").stored("a").endMember()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", "a"}}},
    {.name = "name runs past the end",
     .volumes = {A().header().int32(50).raw("C:\\a.txt")},
     .result = false,
     .errorCode = 1},
    {.name = "stored block above the limit",
     .volumes = {A().header().member("C:\\a.txt").stored(std::string(16385, 'x')).endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "smallest block size",
     .volumes = {A().header().member("C:\\a.txt").int32(INT32_MIN).endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "compressed block inflating past the limit",
     .volumes = {A().header().member("C:\\a.txt").compressed(std::string(16385, 'x')).endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "bytes after the zlib stream",
     .volumes = {A().header().member("C:\\a.txt").block(A::Deflate("abc") + "zz").endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "zlib stream cut short",
     .volumes = {A().header().member("C:\\a.txt").block(A::Deflate(kPart1).substr(0, 40)).endMember().end()},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt", ""}}},
    {.name = "unsafe names are skipped",
     .volumes =
         {A().header()
              .member("C:\\dir\\")
              .stored("x")
              .endMember()
              .member("..")
              .stored("x")
              .endMember()
              .member("C:\\x\\..")
              .stored("x")
              .endMember()
              .member("a:..")
              .stored("x")
              .endMember()
              .member("C:\\ctl\x01.txt")
              .stored("x")
              .endMember()
              .member("C:\\good.txt")
              .stored("g")
              .endMember()
              .end()},
     .after = {{"good.txt", "g"}}},
    {.name = "unsafe stored directories are skipped",
     .volumes =
         {A().header()
              .member("C:\\..\\evil.txt")
              .stored("x")
              .endMember()
              .member("C:\\a\\..\\..\\evil.txt")
              .stored("x")
              .endMember()
              .member("C:\\a/../../evil.txt")
              .stored("x")
              .endMember()
              .member("C:\\a\\\\b.txt")
              .stored("x")
              .endMember()
              .member("C:\\...\\b.txt")
              .stored("x")
              .endMember()
              .member("C:\\")
              .stored("x")
              .endMember()
              .member("C:\\ok\\good.txt")
              .stored("g")
              .endMember()
              .end()},
     .fullPath = true,
     .after = {{"ok/good.txt", "g"}}},
    {.name = "directory that cannot be made is skipped",
     .volumes = {A().header().member("C:\\x\\f.txt").stored("f").endMember().end()},
     .fullPath = true,
     .before = {{"x", "a file"}},
     .after = {{"x", "a file"}}},
    {.name = "target that cannot be created",
     .volumes =
         {A().header()
              .member("C:\\a.txt")
              .stored("a")
              .endMember()
              .member("C:\\b.txt")
              .stored("b")
              .endMember()
              .end()},
     .before = {{"a.txt/inside", "x"}},
     .result = false,
     .errorCode = 1,
     .after = {{"a.txt/inside", "x"}}},
    {.name = "missing archive", .result = false},
};

// gtest parameter names may contain only letters, digits and underscores, so every other character
// becomes '_'. For example, "older member rmAll" becomes "older_member_rmAll".
std::string testName(const ::testing::TestParamInfo<Case>& info)
{
    std::string n = info.param.name;
    for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return n;
}

// On Linux this counts the entries of /proc/self/fd. The iterator's own descriptor is part of both
// counts and cancels out. Elsewhere it returns 0, so the leak check compares 0 with 0.
std::size_t openDescriptors()
{
#ifdef __linux__
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
#else
    return 0;
#endif
}

class ArchiveCases : public ::testing::TestWithParam<Case>
{
};

TEST_P(ArchiveCases, Restore)
{
    const Case& c = GetParam();
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    const fs::path archive = root / "pkg.db";
    const fs::path dest = root / "out";
    // Volume i + 1 gets a three-digit extension (i = 1 gives pkg.002), while the first volume is
    // pkg.db itself.
    for (std::size_t i = 0; i < c.volumes.size(); ++i) {
        char ext[24];
        std::snprintf(ext, sizeof ext, "%03zu", i + 1);
        WriteFile(i == 0 ? archive : root / ("pkg." + std::string(ext)), c.volumes[i]);
    }
    // Dating every existing file kExisting makes the kOlder and kNewer members decide the
    // date-based modes.
    for (const auto& [name, content] : c.before) {
        WriteFile(dest / name, content);
        SetFileDate(dest / name, kExisting);
    }
    RecordingMessages messages;
    messages.answers = c.answers;
    TBackupFile backup;
    backup.setRestoreMode(c.mode);
    backup.setRestoreFullPath(c.fullPath);

    // The count is taken right before Restore, so the later comparison covers only files that the
    // restore opened and left open.
    const std::size_t descriptors = openDescriptors();
    // A thrown case checks only the BackupError code and its standard message. The return value
    // and errorCode() are not checked there.
    if (c.thrown) {
        try {
            backup.Restore(archive, dest);
            ADD_FAILURE() << "no error raised";
        } catch (const BackupError& e) {
            EXPECT_EQ(e.code(), c.thrown);
            EXPECT_EQ(e.message().toStdString(), BackupErrorMessage(c.thrown));
        }
    } else {
        EXPECT_EQ(backup.Restore(archive, dest), c.result);
        EXPECT_EQ(backup.errorCode(), c.errorCode);
    }
    EXPECT_EQ(openDescriptors(), descriptors) << "archive or target left open";

    int prompts = 0;
    std::vector<std::string> errors;
    // Every box must be either the disk 2 prompt (Information, OkCancel) or an error (Error, Ok).
    // Any other box fails the test.
    for (const auto& box : messages.boxes) {
        if (box.kind == MessageKind::Information && box.buttons == MessageButtons::OkCancel &&
            box.text == kPrompt2)
            ++prompts;
        else if (box.kind == MessageKind::Error && box.buttons == MessageButtons::Ok)
            errors.push_back(box.text);
        else
            ADD_FAILURE() << "unexpected box: " << box.text;
    }
    EXPECT_EQ(prompts, c.prompts);
    // A non-zero errorCode in a non-thrown case requires exactly one error box carrying
    // BackupErrorMessage of that code. All other cases require none.
    EXPECT_EQ(errors, c.errorCode && !c.thrown ? std::vector<std::string>{BackupErrorMessage(c.errorCode)}
                                               : std::vector<std::string>{});
    EXPECT_EQ(Tree(dest), c.after);
    // An escaping name such as "..\evil.txt" would land in root, one level above the destination
    // out.
    EXPECT_FALSE(fs::exists(root / "evil.txt"));
}

INSTANTIATE_TEST_SUITE_P(Archive, ArchiveCases, ::testing::ValuesIn(kCases), testName);

// Each test gets its own temporary root, an out destination below it, and a TBackupFile with
// default settings.
class RestoreTest : public ::testing::Test
{
protected:
    fs::path put(const std::string& bytes, const std::string& name = "pkg.db")
    {
        WriteFile(root / name, bytes);
        return root / name;
    }
    QTemporaryDir tmp;
    // Members are initialized in declaration order, so tmp already exists when TempPath reads it,
    // and root is set before dest is derived from it.
    fs::path root = TempPath(tmp);
    fs::path dest = root / "out";
    RecordingMessages messages;
    TBackupFile backup;
};

// Even an empty member gets its date. split.txt takes the date from its member entry in the first
// volume, although its last block arrives from the second.
TEST_F(RestoreTest, FilesTakeTheMembersDatesAlsoAcrossVolumes)
{
    put(A().header()
            .member("C:\\empty.txt", kOlder)
            .endMember()
            .member("C:\\split.txt", kNewer)
            .stored("1")
            .endMember()
            .nextDisk("002"));
    put(A().marker().stored("2").endMember().end(), "pkg.002");
    ASSERT_TRUE(backup.Restore(root / "pkg.db", dest));
    EXPECT_EQ(FileDate(dest / "empty.txt"), kOlder);
    EXPECT_EQ(ReadFile(dest / "split.txt"), "12");
    EXPECT_EQ(FileDate(dest / "split.txt"), kNewer);
}

TEST_F(RestoreTest, ProgressIsRoundedHalfToEvenAndEndsAtHundred)
{
    // Eight one-byte blocks against a TotalSize of 8: 12.5 % steps exercise the rounding.
    A a;
    a.header("T", 8).member("C:\\a.txt");
    for (int i = 0; i < 8; ++i)
        a.stored("x");
    put(a.endMember().member("FILE:LIST").stored("skipped").endMember().end());
    std::vector<std::pair<std::string, int>> seen;
    int processed = 0;
    backup.OnProgress = [&](const std::string& file, int percent, bool&) {
        seen.emplace_back(file, percent);
    };
    backup.ProcessMessages = [&] { ++processed; };
    ASSERT_TRUE(backup.Restore(root / "pkg.db", dest));
    std::vector<int> percents;
    for (const auto& [file, percent] : seen)
        percents.push_back(percent);
    EXPECT_EQ(percents, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100, 100}));
    EXPECT_EQ(seen.front().first, (dest / "a.txt").string());
    EXPECT_EQ(seen.back().first, "");
    EXPECT_EQ(processed, 9); // every block, the one read past included
}

// OnRestoreFile can redirect a target, here a.txt into a new sub folder, or set unpack false so
// that b.txt gets no file and no OnFileRestored call. OnFileRestored receives the open target, and
// the "+" it appends also reaches c.txt, whose compressed block is broken. OnError is called in
// place of the error box, with code 6.
TEST_F(RestoreTest, ListenersSteerTargetsAndReplaceBoxes)
{
    put(A().header()
            .member("C:\\a.txt")
            .stored("a")
            .endMember()
            .member("C:\\b.txt")
            .stored("b")
            .endMember()
            .member("C:\\c.txt")
            .block("broken")
            .endMember()
            .end());
    std::vector<std::string> restored;
    std::vector<int> errors;
    backup.OnRestoreFile = [&](fs::path& target, std::int32_t date, bool& unpack) {
        EXPECT_EQ(date, A::kDate);
        if (target.filename() == "a.txt")
            target = dest / "sub" / "renamed.txt";
        if (target.filename() == "b.txt")
            unpack = false;
    };
    backup.OnFileRestored = [&](fs::path& target, ArchiveTarget& file) {
        restored.push_back(target.lexically_relative(dest).generic_string());
        EXPECT_TRUE(file.write("+", 1));
    };
    backup.OnError = [&](int code, const std::string& message) {
        errors.push_back(code);
        EXPECT_EQ(message, "Compression error");
    };
    EXPECT_FALSE(backup.Restore(root / "pkg.db", dest));
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{{"sub/renamed.txt", "a+"}, {"c.txt", "+"}}));
    EXPECT_EQ(restored, (std::vector<std::string>{"sub/renamed.txt", "c.txt"}));
    EXPECT_EQ(errors, std::vector<int>{6});
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RestoreTest, CancelFromProgressOrDiskListenerEndsWithoutMessage)
{
    put(A().header().member("C:\\a.txt").stored("1").stored("2").endMember().nextDisk("002"));
    put(A().marker().endMember().end(), "pkg.002");
    // cont stays true only for the final report with an empty file name. The first block report
    // for a.txt therefore cancels, leaving only "1" in the file.
    backup.OnProgress = [](const std::string& file, int, bool& cont) { cont = file.empty(); };
    EXPECT_FALSE(backup.Restore(root / "pkg.db", dest));
    EXPECT_EQ(ReadFile(dest / "a.txt"), "1");

    backup.OnProgress = nullptr;
    std::vector<int> volumes;
    // Cancelling at the volume request ends the restore with false, yet errorCode() stays 0 and no
    // box appears, just as when progress is cancelled.
    backup.OnNeedDisk = [&](std::uint16_t volume, bool& cont) {
        volumes.push_back(volume);
        cont = false;
    };
    EXPECT_FALSE(backup.Restore(root / "pkg.db", dest));
    EXPECT_EQ(volumes, std::vector<int>{2});
    EXPECT_EQ(backup.errorCode(), 0);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(RestoreTest, PromptRepeatsUntilTheVolumeIsThere)
{
    put(A().header().member("C:\\a.txt").stored("1").endMember().nextDisk("002"));
    int asked = 0;
    // The listener leaves cont untouched and is asked again while pkg.002 is absent. On the third
    // call it creates the volume and the restore carries on.
    backup.OnNeedDisk = [&](std::uint16_t, bool&) {
        if (++asked == 3)
            put(A().marker().stored("2").endMember().end(), "pkg.002");
    };
    EXPECT_TRUE(backup.Restore(root / "pkg.db", dest));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(ReadFile(dest / "a.txt"), "12");
}

TEST_F(RestoreTest, WithReplaceWhenCompleteOnlyWholeMembersArrive)
{
    // ab ends right after b.txt's member entry. Each case extends its own copy via A(ab), so the
    // shared prefix is never modified.
    const A ab = A().header().member("C:\\a.txt").stored("a1").stored("a2").endMember().member("C:\\b.txt");
    const std::map<std::string, std::string> whole = {{"a.txt", "a1a2"}, {"b.txt", "b1b2"}};
    const std::map<std::string, std::string> onlyA = {{"a.txt", "a1a2"}, {"b.txt", "old b"}};
    const A complete = A(ab).stored("b1").stored("b2").endMember().end();
    const A splitB = A(ab).stored("b1").endMember().nextDisk("002");
    // Each case pre-creates b.txt as "old b". Whatever stops the run inside b.txt must leave that
    // content in place, while the already completed a.txt stays. The raw "\x10\x00" leaves only
    // two of a block length's four bytes. A broken start of volume 2 is a lone one-byte field
    // after the marker.
    const struct
    {
        std::string name;
        std::vector<std::string> volumes;
        bool cancelInB = false;
        bool result = false;
        std::map<std::string, std::string> after;
    } cases[] = {
        {.name = "all members whole", .volumes = {complete}, .result = true, .after = whole},
        {.name = "damaged block in the middle member",
         .volumes = {A(ab)
                         .stored("b1")
                         .block(brokenTrailer())
                         .endMember()
                         .member("C:\\c.txt")
                         .stored("c")
                         .endMember()},
         .after = onlyA},
        {.name = "archive cut inside a member",
         .volumes = {A(ab).stored("b1").raw("\x10\x00")},
         .after = onlyA},
        {.name = "cancelled inside a member", .volumes = {complete}, .cancelInB = true, .after = onlyA},
        {.name = "member split over volumes",
         .volumes = {splitB, A().marker().stored("b2").endMember().end()},
         .result = true,
         .after = whole},
        {.name = "next volume missing", .volumes = {splitB}, .after = onlyA},
        {.name = "next volume starts broken", .volumes = {splitB, A().marker().raw("\x05")}, .after = onlyA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share root and dest, so the previous destination and second volume are removed
        // first.
        fs::remove_all(dest);
        fs::remove(root / "pkg.002");
        put(c.volumes[0]);
        if (c.volumes.size() > 1)
            put(c.volumes[1], "pkg.002");
        WriteFile(dest / "b.txt", "old b"); // a failed run must leave it as it was
        TBackupFile reader;
        reader.setReplaceWhenComplete(true);
        // An empty OnError keeps error boxes away from these runs.
        reader.OnError = [](int, const std::string&) {};
        // cont mirrors whether pkg.002 exists. "next volume missing" therefore cancels instead of
        // asking again forever.
        reader.OnNeedDisk = [&](std::uint16_t, bool& cont) { cont = fs::exists(root / "pkg.002"); };
        reader.OnProgress = [&](const std::string& file, int, bool& cont) {
            if (c.cancelInB && file == (dest / "b.txt").string())
                cont = false;
        };
        EXPECT_EQ(reader.Restore(root / "pkg.db", dest), c.result);
        EXPECT_EQ(Tree(dest), c.after); // a temporary file left over would show here
    }
}

TEST_F(RestoreTest, ReadsFromAStream)
{
    // Passing kStreamName to Restore makes it read the archive from the stream given to setStream
    // instead of from a file.
    std::istringstream in(A().header().member("C:\\a.txt").compressed("streamed").endMember().end());
    backup.setStream(&in);
    EXPECT_TRUE(backup.Restore(TBackupFile::kStreamName, dest));
    EXPECT_EQ(ReadFile(dest / "a.txt"), "streamed");
}

} // namespace
