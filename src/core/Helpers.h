// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <cstdint>

// 1-based position of the last c in s, 0 when c does not occur. The result is 8 bits wide, so
// callers pass only short texts (paths, file names, version texts below 255 characters).
std::uint8_t RPos(QChar c, const QString& s);

// Size of the file in bytes; 0 when it does not exist. A file that exists but cannot be opened
// raises IoError.
std::int32_t FileSizeOf(const QString& path);

// Makes version texts comparable as plain texts: drops the first lower-case "v" and gives a
// one-character last component a leading "0" ("v2.1.7" -> "2.1.07", "7" -> "07").
QString NormalizeVersion(const QString& version);
