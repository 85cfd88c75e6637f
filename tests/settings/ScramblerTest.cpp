// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Scrambler.h"
#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

class Scrambler : public ::testing::Test
{
protected:
    // Keying runs before every test, so the alphabet is ready however the tests are ordered;
    // repeated calls have no effect, as AlphabetIsAPermutationOfPrintableCharacters checks.
    void SetUp() override { KeyScrambler(); }
};

// True when every character of s appears in the keyed alphabet; an empty array counts as true.
bool allInAlphabet(const QByteArray& s)
{
    const auto& t = ScrambleAlphabet();
    return std::all_of(s.begin(), s.end(),
                       [&](char c) { return std::find(t.begin(), t.end(), c) != t.end(); });
}

// A linear congruential generator gives repeatable pseudo-random bytes for a seed; the cast keeps
// bits 23 to 30 of the shifted state, so every byte value from 0 to 255 can appear.
QByteArray bytesOf(int n, std::uint32_t seed)
{
    QByteArray b;
    for (int i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b.append(static_cast<char>(seed >> 23));
    }
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT inside a void helper only ends the helper, not the test that calls it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The marker keeps a missing file apart from an existing empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST_F(Scrambler, AlphabetIsAPermutationOfPrintableCharacters)
{
    const ScrambleTable before = ScrambleAlphabet();
    KeyScrambler(); // keyed once per process: a second call changes nothing
    EXPECT_EQ(ScrambleAlphabet(), before);
    const std::set<char> distinct(before.begin(), before.end());
    // Sixty-four distinct characters drawn from the 10 digits, 52 letters, '-' and '_' means the
    // alphabet is a reordering of exactly that 64-character set.
    EXPECT_EQ(distinct.size(), 64u);
    for (char c : before) {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
                    c == '_')
            << c;
    }
}

TEST_F(Scrambler, FixedValuesNeverChange)
{
    // Files already written and the server's update information depend on these exact outputs
    // (cross-checked once against an independent implementation of the algorithm).
    EXPECT_EQ(ScrambleText(QByteArray()), QByteArray("FdRq"));
    // Ten input bytes give a 4-character header and four groups of 4 characters, 20 in all.
    EXPECT_EQ(ScrambleText("[Settings]"), QByteArray("Bvz0Z-KrttxdgKYcdRRn"));
    // The literal is split after \xdf so that the following 'e' is not read as one more hex digit
    // of that escape.
    EXPECT_EQ(ScrambleText("Hint=Gr\xfc\xdf"
                           "e"),
              QByteArray("wuzNTxgOtUjjYSyJKRRn"));
}

TEST_F(Scrambler, LengthsAndRoundTrips)
{
    const struct
    {
        int n;
        // The scrambled length is 4 header characters plus 4 for each started group of 3 bytes: 0
        // gives 4, 1 to 3 give 8, 4 gives 12, and 185 or 186 give 4 + 62 × 4 = 252.
        int scrambled;
    } cases[] = {{0, 4}, {1, 8}, {2, 8}, {3, 8}, {4, 12}, {185, 252}, {186, 252}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            const QByteArray plain = bytesOf(c.n, seed);
            const QByteArray s = ScrambleText(plain);
            EXPECT_EQ(s.size(), c.scrambled);
            EXPECT_TRUE(allInAlphabet(s));
            // Three seeds per length check that the round trip does not depend on the byte values.
            EXPECT_EQ(UnscrambleText(s), plain);
        }
    }
    // Zero bytes at the end survive: the stored length, not the padding, decides.
    for (const QByteArray& plain :
         {QByteArray("ab\0", 3), QByteArray("abcd\0\0", 6), QByteArray(186, '\0'), QByteArray(1, '\0')}) {
        SCOPED_TRACE(plain.size());
        // This covers one zero byte and 186 zeros, the longest allowed line.
        EXPECT_EQ(UnscrambleText(ScrambleText(plain)), plain);
    }
    // 187 bytes is one more than a line may hold, so scrambling refuses instead of writing a line
    // that cannot be read back.
    EXPECT_THROW(ScrambleText(QByteArray(187, 'x')), KalventoError);
}

TEST_F(Scrambler, DeterministicAndHashInHeader)
{
    const QByteArray a("Autorun=1"), b("Autorun=0");
    EXPECT_EQ(ScrambleText(a), ScrambleText(a));
    // The check on the first four characters only means something when the two hashes differ in
    // their low 16 bits, so that premise is asserted first.
    ASSERT_NE(ScrambleHash(a) & 0xFFFF, ScrambleHash(b) & 0xFFFF);
    EXPECT_NE(ScrambleText(a).left(4), ScrambleText(b).left(4));
    // Hash: ((h ^ c) << 1) ^ (h >> 17), checked against a hand computation on one byte.
    const std::uint32_t h0 = ScrambleHash(QByteArray());
    EXPECT_EQ(ScrambleHash("A"), ((h0 ^ 0x41u) << 1) ^ (h0 >> 17));
}

TEST_F(Scrambler, MalformedLinesUnscrambleToEmptyLines)
{
    const QByteArray good = ScrambleText("Ignore0190=1");
    // The cases are empty input, a cut header, a cut group, one character short, one character
    // extra, a character outside the alphabet, a space in the header and a trailing CR on a single
    // line.
    const QByteArray cases[] = {QByteArray(),
                                good.left(3),
                                good.left(5),
                                good.left(good.size() - 1),
                                good + "x",
                                QByteArray(good).replace(6, 1, "?"),
                                QByteArray(good).replace(1, 1, " "),
                                good + "\r"};
    for (const QByteArray& c : cases) {
        // Trace with constData because a line can be empty or hold characters that print badly.
        SCOPED_TRACE(c.constData());
        EXPECT_EQ(UnscrambleText(c), QByteArray());
    }
    // A header announcing more bytes than the groups hold gives all decoded bytes and no more.
    const QByteArray longHeader = EncodeGroup(1, 2, 186) + EncodeGroup('a', 'b', 'c');
    // The header announces 186 bytes while only one group of 3 follows; decoding stops at the data
    // that is there.
    EXPECT_EQ(UnscrambleText(longHeader), QByteArray("abc"));
    // A header announcing more than one line can hold marks a damaged line, however many groups.
    QByteArray tooLong = EncodeGroup(1, 2, 187);
    // 63 groups hold 189 bytes, more than the 187 announced, so only the announced length decides
    // that the line is damaged.
    for (int i = 0; i < 63; ++i)
        tooLong += EncodeGroup('a', 'b', 'c');
    EXPECT_EQ(UnscrambleText(EncodeGroup(1, 2, 187) + EncodeGroup('a', 'b', 'c')), QByteArray());
    EXPECT_EQ(UnscrambleText(tooLong), QByteArray());
}

TEST_F(Scrambler, GroupsEncodeAndDecode)
{
    // The values cover both ends of a byte and the step from 0x7F to 0x80, where a sign error in
    // char handling would show.
    for (int v : {0, 1, 0x7F, 0x80, 0xA7, 0xFF}) {
        SCOPED_TRACE(v);
        const auto b = static_cast<std::uint8_t>(v);
        const QByteArray g = EncodeGroup(b, static_cast<std::uint8_t>(255 - v), 0x55);
        const auto d = DecodeGroup(g.constData());
        ASSERT_TRUE(d);
        EXPECT_EQ((*d)[0], b);
        EXPECT_EQ((*d)[1], 255 - v);
        EXPECT_EQ((*d)[2], 0x55);
    }
    // The space is outside the alphabet, so decoding the group gives no value.
    EXPECT_FALSE(DecodeGroup("ab c"));
}

TEST_F(Scrambler, WholeTextsLineByLine)
{
    const struct
    {
        const char* plain;
        const char* lines; // expected unscrambled text
    } cases[] = {
        {"", ""},
        {"a", "a\r\n"},
        {"a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"\r\n", "\r\n"},
        {"a\rb\r\n\r\n", "ab\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        // The second argument names the source; these cases never fail.
        const QByteArray s = ScrambleBytes(c.plain, QStringLiteral("x"));
        // Each line comes back ending in CRLF, a lone CR is dropped, a final CRLF adds no empty
        // line, and empty input gives empty output.
        EXPECT_EQ(UnscrambleBytes(s), QByteArray(c.lines));
        for (const QByteArray& line : s.split('\n')) {
            if (!line.isEmpty()) {
                // Every scrambled line ends in CR before the '\n' that split() removed, and
                // everything before it comes from the alphabet.
                EXPECT_TRUE(line.endsWith('\r'));
                EXPECT_TRUE(allInAlphabet(line.chopped(1)));
            }
        }
    }
    // Re-scrambling an unchanged text gives identical bytes.
    const QByteArray text("[Settings]\r\nAutorun=0\r\n");
    // Since scrambling depends only on the text, unscrambling and scrambling again writes the same
    // bytes, so a load that changes nothing leaves the file as it was.
    EXPECT_EQ(ScrambleBytes(UnscrambleBytes(ScrambleBytes(text, {})), {}), ScrambleBytes(text, {}));
}

TEST_F(Scrambler, TooLongLineNamesFileAndLineAndWritesNothing)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("plain.ini"));
    const QString dst = dir.filePath(QStringLiteral("scrambled.ini"));
    // The third line holds "TargetURL=" plus 177 characters, 187 bytes, one more than a line may
    // hold.
    writeFile(src, "[Banner0]\r\nok=1\r\nTargetURL=" + QByteArray(177, 'u') + "\r\n");
    writeFile(dst, "old");
    try {
        ScrambleFile(src, dst);
        FAIL() << "no error";
    } catch (const KalventoError& e) {
        EXPECT_TRUE(e.message().contains(src)) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Zeile 3 "))) << e.what();
    }
    // The error comes before the destination is replaced, so its old contents stay.
    EXPECT_EQ(readFile(dst), QByteArray("old"));
}

TEST_F(Scrambler, FilesRoundTripAndReportMissingSource)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("a.txt"));
    const QString scrambled = dir.filePath(QStringLiteral("a.scr"));
    const QString back = dir.filePath(QStringLiteral("a.back"));
    writeFile(plain, "[Update]\r\nInstallID=1a2e\r\nlast line without end");
    ScrambleFile(plain, scrambled);
    UnscrambleFile(scrambled, back);
    // The last line gains a CRLF; the content is otherwise unchanged.
    EXPECT_EQ(readFile(back), QByteArray("[Update]\r\nInstallID=1a2e\r\nlast line without end\r\n"));
    // Exactly three files means neither operation left a working file in the directory.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    EXPECT_THROW(ScrambleFile(dir.filePath(QStringLiteral("none")), back), IoError);
    EXPECT_THROW(UnscrambleFile(dir.filePath(QStringLiteral("none")), back), IoError);
    // A destination in a directory that does not exist fails as a KalventoError.
    EXPECT_THROW(ScrambleFile(plain, dir.filePath(QStringLiteral("no/such/dir/x"))), KalventoError);
}
