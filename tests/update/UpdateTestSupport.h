// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Publisher-side helpers for update tests: signed, scrambled update information.
#include "settings/Scrambler.h"
#include "update/UpdateSignature.h"

#include <QByteArray>
#include <QString>

// Plain INI text from lines, each ended by CR LF.
inline QByteArray PlainLines(std::initializer_list<const char*> lines)
{
    QByteArray out;
    for (const char* l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// The file as the server publishes it: signed with the secret key, then scrambled.
inline QByteArray SignedVer(const QByteArray& plain, const QByteArray& secretKey)
{
    KeyScrambler();
    return ScrambleBytes(SignUpdateText(plain, secretKey), QStringLiteral("test"));
}

inline QByteArray ScrambledVer(const QByteArray& plain)
{
    KeyScrambler();
    return ScrambleBytes(plain, QStringLiteral("test"));
}

inline QByteArray Hex(const QByteArray& bytes)
{
    return bytes.toHex();
}
