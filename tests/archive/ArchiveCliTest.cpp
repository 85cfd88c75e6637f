// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveBytes.h"
#include "TestSupport.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Exit code and captured output of one kalvento-cli run.
struct CliRun
{
    int exitCode;
    std::string out;
    std::string err;
};

// Runs the built kalvento-cli with cwd as its working directory. The input is written and stdin
// closed, so any prompt read past it sees end of input. On a 20-second timeout the expectation
// fails, but the exit code and output are still returned.
CliRun cli(const QStringList& args, const fs::path& cwd, const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(QString::fromStdU16String(cwd.u16string()));
    p.start(QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli"), args);
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(20000)) << "kalvento-cli did not finish";
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(ArchiveCli, PackInVolumesAndRestoreUnattended)
{
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    const std::string big = RandomBytes(50000);
    // 50000 random bytes barely compress. With a volume size of 20000, the pack is expected to
    // take three volumes.
    WriteFile(root / "data" / "de" / "Tarife.DAT", big);
    WriteFile(root / "db.ini", "[Data]\r\n");

    const CliRun pack = cli({"pack", "pkg.db", "data/de/Tarife.DAT", "db.ini", "--title", "Tarife", "--level",
                             "max", "--volume-size", "20000", "--file-list"},
                            root);
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    // --file-list prints each written volume on its own line: the archive name first, then .002
    // and .003.
    EXPECT_EQ(pack.out, "pkg.db\npkg.002\npkg.003\n");

    // --yes answers the volume prompts by itself, yet the prompt text still appears on stdout.
    const CliRun restore = cli({"restore", "pkg.db", "out", "--full-path", "--yes"}, root);
    EXPECT_EQ(restore.exitCode, 0) << restore.err;
    EXPECT_EQ(Tree(root / "out"),
              (std::map<std::string, std::string>{{"data/de/Tarife.DAT", big}, {"db.ini", "[Data]\r\n"}}));
    EXPECT_NE(restore.out.find("Please insert disk 3 and click OK to continue."), std::string::npos);

    // A missing volume ends an unattended run instead of asking forever; a prompt answered
    // on the terminal with "a" cancels.
    fs::remove(root / "pkg.003");
    // With the third volume gone, an unattended run cannot continue and exits with 1.
    EXPECT_EQ(cli({"restore", "pkg.db", "out2", "--yes"}, root).exitCode, 1);
    // Without --yes the prompt for disk 2 reads "a" from stdin and cancels. The run therefore
    // stops before disk 3 is ever requested.
    const CliRun asked = cli({"restore", "pkg.db", "out3"}, root, "a\n");
    EXPECT_EQ(asked.exitCode, 1);
    EXPECT_NE(asked.out.find("Please insert disk 2"), std::string::npos);
    EXPECT_EQ(asked.out.find("disk 3"), std::string::npos);
}

TEST(ArchiveCli, RestoreFailuresPrintTheComponentsMessage)
{
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    std::string broken = ArchiveBytes::Deflate("some tariff data");
    // The last byte of the zlib stream belongs to the Adler-32 trailer. Flipping bits there keeps
    // the data intact but fails the checksum.
    broken.back() = static_cast<char>(broken.back() ^ 0x55);
    const struct
    {
        std::string archive;
        std::string message;
    } cases[] = {
        {ArchiveBytes().header().member("C:\\a.txt").block(broken).endMember().end(), "Compression error"},
        {ArchiveBytes().int32(10).raw("x"), "Cannot read archive"},
        {ArchiveBytes().header().member("C:\\a.txt").stored("cut"), "Cannot read file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        WriteFile(root / "pkg.db", c.archive);
        const CliRun run = cli({"restore", "pkg.db", "out"}, root);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A missing archive is a run-time failure (exit 1). An unknown --mode value gives exit 2.
    EXPECT_EQ(cli({"restore", "missing.db", "out"}, root).exitCode, 1);
    EXPECT_EQ(cli({"restore", "pkg.db", "out", "--mode", "sometimes"}, root).exitCode, 2);
}

TEST(ArchiveCli, RestoreStoppedByADamagedMemberLeavesNoPartialFile)
{
    QTemporaryDir tmp;
    const fs::path root = TempPath(tmp);
    const std::string text = TextLike(30000);
    // The second block of Tarife.DAT is damaged in the middle of its stream, after the first block
    // has already been read.
    std::string broken = ArchiveBytes::Deflate(text.substr(16384));
    broken[broken.size() / 2] = static_cast<char>(broken[broken.size() / 2] ^ 0x55);
    WriteFile(root / "pkg.db", ArchiveBytes()
                                   .header()
                                   .member("C:\\Anbieter.DAT")
                                   .compressed("complete")
                                   .endMember()
                                   .member("C:\\Tarife.DAT")
                                   .compressed(text.substr(0, 16384))
                                   .block(broken)
                                   .endMember()
                                   .member("C:\\areacode.dat")
                                   .compressed("never reached")
                                   .endMember()
                                   .end());
    // The file that already exists must survive the failed member unchanged.
    WriteFile(root / "out" / "Tarife.DAT", "previous");

    const CliRun run = cli({"restore", "pkg.db", "out"}, root);
    EXPECT_EQ(run.exitCode, 1);
    // Anbieter.DAT was completed before the failure and stays. Tarife.DAT keeps its previous
    // content instead of the first 16384 bytes. areacode.dat, which follows the damaged member, is
    // never created.
    EXPECT_EQ(Tree(root / "out"),
              (std::map<std::string, std::string>{{"Anbieter.DAT", "complete"}, {"Tarife.DAT", "previous"}}));
}

} // namespace
