// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Cp1252.h"

namespace {

// Bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined (decoded as the
// C1 control of the same number, which keeps every byte round-tripping).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns the byte for one UTF-16 unit, or -1. Units below 0x80 and from 0xA0 to 0xFF map to
// themselves. Others are looked up among bytes 0x80 to 0x9F, where an undefined byte also accepts
// its own C1 code. For example, U+20AC gives 0x80 and U+0081 gives 0x81, but U+0080 gives -1
// because byte 0x80 is taken by U+20AC.
int encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == c || (kHigh[i] == 0 && c == 0x80 + i))
            return 0x80 + i;
    }
    return -1;
}

} // namespace

// Produces exactly one character per byte, so the output has the input's length. Defined bytes
// 0x80 to 0x9F go through kHigh, and every other byte becomes the code point with the same number.
QString FromCp1252(const QByteArray& bytes)
{
    QString out;
    out.resize(bytes.size());
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0)
            d[i] = QChar(kHigh[b - 0x80]);
        else
            d[i] = QChar(b);
    }
    return out;
}

QByteArray ToCp1252(const QString& text, bool* ok)
{
    QByteArray out;
    out.resize(text.size());
    bool allFit = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = encodeChar(text[i].unicode());
        if (b < 0) {
            allFit = false;
            out[i] = '?';
        } else {
            out[i] = static_cast<char>(b);
        }
    }
    if (ok)
        *ok = allFit;
    return out;
}

// Runs the same test as ToCp1252 without building any output, and stops at the first unit that
// does not fit.
bool FitsCp1252(const QString& text)
{
    for (QChar c : text) {
        if (encodeChar(c.unicode()) < 0)
            return false;
    }
    return true;
}
