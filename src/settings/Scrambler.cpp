// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Scrambler.h"

#include "core/Errors.h"
#include "settings/FileIo.h"

#include <QFile>
#include <algorithm>

namespace {

// The scrambler's fixed values. Every settings file ever written and every update information
// file on the server depends on them: they must never change, or no existing file can be read.
constexpr char kInitialAlphabet[] = "C2irPGAL_HwV346fscNFla9SXkbWBJ0yQh1v5EU7qRpuzMe8nKxgtjYDIOTmZo-d";
constexpr char kScrambleKey[] = "oW3#kvT2!xa";
constexpr std::uint8_t kFoldByte = 0xA7;
constexpr std::uint32_t kHashSeed = 0x4B1D5EEDu;
constexpr std::uint32_t kPermutationSeed = 0x6C8E9CF5u;

static_assert(sizeof(kInitialAlphabet) == 64 + 1, "64 characters");
static_assert(sizeof(kScrambleKey) == 11 + 1, "11 characters");

// The alphabet and its reverse lookup. Both are shared by the whole process and must agree, so
// every change to table is followed by index().
struct Alphabet
{
    ScrambleTable table;
    std::array<std::int8_t, 256> position; // -1 for bytes outside the table
    // Set only by KeyScrambler; SetScrambleKey alone leaves it as it was.
    bool keyed = false;

    Alphabet()
    {
        std::copy_n(kInitialAlphabet, 64, table.begin());
        index();
    }
    void index()
    {
        position.fill(-1);
        for (int i = 0; i < 64; ++i)
            position[static_cast<unsigned char>(table[i])] = static_cast<std::int8_t>(i);
    }
};

// Built on first use from the initial alphabet.
Alphabet& alphabet()
{
    static Alphabet a;
    return a;
}

// Splits at LF and CR LF; a lone CR is dropped; no empty line after a final line end.
template <typename F> void forEachLine(const QByteArray& text, F&& f)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype lf = text.indexOf('\n', start);
        const qsizetype end = lf < 0 ? text.size() : lf;
        QByteArray line = text.mid(start, end - start);
        // Example: "a\r\nb\n" gives "a" and "b", while "a\rb" gives "ab".
        line.replace('\r', QByteArray());
        f(line);
        start = end + 1;
    }
}

} // namespace

const ScrambleTable& ScrambleAlphabet()
{
    return alphabet().table;
}

void SetScrambleKey(const QByteArray& key)
{
    // Two 32-bit words act as one 64-bit register. Each key byte is XORed into hi, which then
    // shifts left, while lo shifts left and takes bit 27 back in at the bottom.
    std::uint32_t lo = kPermutationSeed;
    std::uint32_t hi = kPermutationSeed;
    for (char c : key) {
        hi = (hi ^ static_cast<std::uint8_t>(c)) << 1;
        lo = (lo << 1) | ((lo >> 27) & 1u);
    }
    ScrambleTable& t = alphabet().table;
    // The low bit of lo decides each neighbour swap, then the register shifts right, feeding hi's
    // low bit into lo. Only neighbours are exchanged, so the table stays a permutation, and a
    // character can move several places right in one pass.
    for (int p = 0; p < 63; ++p) {
        if (lo & 1u)
            std::swap(t[p], t[p + 1]);
        lo = (lo >> 1) | ((hi & 1u) << 31);
        hi >>= 1;
    }
    alphabet().index();
}

void KeyScrambler()
{
    // Calling SetScrambleKey directly instead would permute again.
    if (alphabet().keyed)
        return;
    SetScrambleKey(QByteArray(kScrambleKey));
    alphabet().keyed = true;
}

std::uint32_t ScrambleHash(const QByteArray& text)
{
    std::uint32_t h = kHashSeed;
    // Each byte is XORed in and shifted left, with the bits from 17 up shifted down and XORed back
    // in. An empty text gives the seed.
    for (char c : text)
        h = ((h ^ static_cast<std::uint8_t>(c)) << 1) ^ (h >> 17);
    return h;
}

QByteArray EncodeGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    const std::uint8_t d0 = b0 ^ kFoldByte;
    const std::uint8_t d1 = b1 ^ kFoldByte;
    const std::uint8_t d2 = b2 ^ kFoldByte;
    const ScrambleTable& t = alphabet().table;
    // Each byte is XORed with the fold byte, and its high six bits pick one character. The three
    // low bit pairs fill the fourth: d0 in bits 5-4, d1 in 3-2, d2 in 1-0. Example: pairs 01, 10,
    // 11 give index 27.
    const char out[4] = {t[d0 >> 2], t[d1 >> 2], t[d2 >> 2], t[((d0 & 3) << 4) | ((d1 & 3) << 2) | (d2 & 3)]};
    return QByteArray(out, 4);
}

std::optional<std::array<std::uint8_t, 3>> DecodeGroup(const char* group)
{
    const auto& pos = alphabet().position;
    int s[4];
    for (int k = 0; k < 4; ++k) {
        s[k] = pos[static_cast<unsigned char>(group[k])];
        if (s[k] < 0)
            return std::nullopt;
    }
    // Reverses EncodeGroup: each position is shifted up two, gets its bit pair back from the
    // fourth character, and then the fold byte is XORed away.
    return std::array<std::uint8_t, 3>{
        static_cast<std::uint8_t>(((s[0] << 2) + ((s[3] >> 4) & 3)) ^ kFoldByte),
        static_cast<std::uint8_t>(((s[1] << 2) + ((s[3] >> 2) & 3)) ^ kFoldByte),
        static_cast<std::uint8_t>(((s[2] << 2) + (s[3] & 3)) ^ kFoldByte)};
}

QByteArray ScrambleText(const QByteArray& plain)
{
    // 186 bytes make 62 groups plus the header, 63 groups or 252 characters; the length also fits
    // the header's one byte.
    if (plain.size() > kMaxPlainLine)
        throw KalventoError(QStringLiteral("Eine Zeile von %1 Bytes ist länger als %2 Bytes und kann nicht "
                                           "verschlüsselt werden")
                                .arg(plain.size())
                                .arg(kMaxPlainLine));
    const std::uint32_t h = ScrambleHash(plain);
    QByteArray out;
    out.reserve(kScrambleGroup + kScrambleGroup * ((plain.size() + 2) / 3));
    // UnscrambleText reads back only the length byte of this header.
    out += EncodeGroup(h & 0xFF, (h >> 8) & 0xFF, static_cast<std::uint8_t>(plain.size()));
    const auto* p = reinterpret_cast<const std::uint8_t*>(plain.constData());
    for (qsizetype i = 0; i < plain.size(); i += 3) {
        // Example: 4 plain bytes make two groups, the second padded with two zero bytes, so the
        // line is 12 characters.
        const std::uint8_t b1 = i + 1 < plain.size() ? p[i + 1] : 0;
        const std::uint8_t b2 = i + 2 < plain.size() ? p[i + 2] : 0;
        out += EncodeGroup(p[i], b1, b2);
    }
    return out;
}

QByteArray UnscrambleText(const QByteArray& scrambled)
{
    if (scrambled.size() < kScrambleGroup || scrambled.size() % kScrambleGroup != 0)
        return QByteArray();
    const auto header = DecodeGroup(scrambled.constData());
    // A length ScrambleText never writes marks a damaged line; read on, it would give a line
    // that could never be stored again.
    if (!header || (*header)[2] > kMaxPlainLine)
        return QByteArray();
    // Continuing the example, 12 characters decode to 6 bytes, which are cut to the 4 the header
    // stores.
    QByteArray out;
    out.reserve(scrambled.size() / 4 * 3);
    for (qsizetype i = kScrambleGroup; i < scrambled.size(); i += kScrambleGroup) {
        const auto bytes = DecodeGroup(scrambled.constData() + i);
        if (!bytes)
            return QByteArray();
        out.append(reinterpret_cast<const char*>(bytes->data()), 3);
    }
    // The stored length drops the padding; a length beyond the groups keeps all decoded bytes.
    out.truncate(std::min<qsizetype>(out.size(), (*header)[2]));
    return out;
}

QByteArray ScrambleBytes(const QByteArray& plain, const QString& origin)
{
    QByteArray out;
    out.reserve(plain.size() * 4 / 3 + 64);
    int lineNo = 0;
    forEachLine(plain, [&](const QByteArray& line) {
        ++lineNo;
        // Checked here, so that the error can name the file and the line; the throw discards out.
        if (line.size() > kMaxPlainLine)
            throw KalventoError(
                QStringLiteral("Zeile %1 von %2 ist %3 Bytes lang; höchstens %4 Bytes je Zeile "
                               "können verschlüsselt gespeichert werden")
                    .arg(lineNo)
                    .arg(origin)
                    .arg(line.size())
                    .arg(kMaxPlainLine));
        out += ScrambleText(line);
        out += "\r\n";
    });
    return out;
}

QByteArray UnscrambleBytes(const QByteArray& scrambled)
{
    QByteArray out;
    out.reserve(scrambled.size() * 3 / 4);
    forEachLine(scrambled, [&](const QByteArray& line) {
        // A damaged line still gives an empty line with CR LF, so the line count matches the
        // scrambled text.
        out += UnscrambleText(line);
        out += "\r\n";
    });
    return out;
}

void ScrambleFile(const QString& source, const QString& destination)
{
    // The source is read completely before the destination is replaced, so both may name the same
    // path.
    WriteFileAtomically(destination, ScrambleBytes(ReadFileBytes(source), source));
}

void UnscrambleFile(const QString& source, const QString& destination)
{
    WriteFileAtomically(destination, UnscrambleBytes(ReadFileBytes(source)));
}
