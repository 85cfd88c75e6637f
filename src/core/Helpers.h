// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <filesystem>

// 1-based position of the last c in s, 0 when c does not occur. The result is 8 bits wide, so
// callers pass only short texts (paths, file names, version texts below 255 characters).
std::uint8_t RPos(QChar c, const QString& s);

// Size of the file in bytes; 0 when it does not exist. A file that exists but cannot be opened
// raises IoError.
std::int32_t FileSizeOf(const QString& path);

// Makes version texts comparable as plain texts: drops the first lower-case "v" and gives a
// one-character last component a leading "0" ("v2.1.7" -> "2.1.07", "7" -> "07").
QString NormalizeVersion(const QString& version);

// The path as the standard library's file functions take it, without a detour through the
// local 8-bit encoding (a name with umlauts stays intact on every system).
std::filesystem::path FsPath(const QString& path);

// The 64-bit FNV-1a sum of the bytes: a fixed, fast fingerprint for telling changed or cut
// bytes and for naming files after a text, not a guard against deliberate change.
quint64 Fnv1a64(QByteArrayView bytes);

// For the tests of what a process loads (KALVENTO_PRINT_MAPS=1): writes the process's own
// memory map to stderr; nothing where the system has none.
void PrintOwnMemoryMap();

// Breaks text into lines of at most width characters at blanks. A word longer than a line (a path,
// an address) is broken inside: after a '/', before a '[' or '&' where it has one within the
// line, else at the width; so no line is longer than width, whatever a path holds.
QStringList WrapText(const QString& text, qsizetype width);
