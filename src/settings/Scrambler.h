// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

// The text scrambler of the program's own text files (settings, update information).
//
// One plain line of at most kMaxPlainLine bytes becomes one line of at most 252 characters of
// a 64-character alphabet: a header group (hash low 16 bits, plain length) and one group of
// four characters per three plain bytes, the last group padded with zero bytes. The alphabet
// is process-wide; SetScrambleKey permutes it once, before any file is read or written.
// Bytes are not interpreted (Windows-1252 texts pass as they are).

constexpr int kMaxPlainLine = 186;
constexpr int kScrambleGroup = 4;

using ScrambleTable = std::array<char, 64>;

// The alphabet in force (its initial order until SetScrambleKey ran).
const ScrambleTable& ScrambleAlphabet();
// Permutes the process-wide alphabet from the key. Calling it twice permutes twice.
void SetScrambleKey(const QByteArray& key);
// Keys the alphabet with the program's fixed key, once per process; later calls do nothing.
// Every reader and writer of scrambled files calls it first.
void KeyScrambler();

std::uint32_t ScrambleHash(const QByteArray& text);
// Three bytes to four alphabet characters and back.
QByteArray EncodeGroup(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
// nullopt when one of the four characters is not in the alphabet.
std::optional<std::array<std::uint8_t, 3>> DecodeGroup(const char* group);

// Plain line (at most kMaxPlainLine bytes, else KalventoError) to scrambled line.
QByteArray ScrambleText(const QByteArray& plain);
// Scrambled line to plain bytes. A line that ScrambleText cannot have made (shorter than four
// characters, length not 4 + 4k, a character outside the alphabet, a header claiming more than
// kMaxPlainLine bytes) gives an empty line.
QByteArray UnscrambleText(const QByteArray& scrambled);

// Whole texts, line by line. Lines end at LF, CR LF or the end of the text; a CR not followed
// by LF is dropped. Every output line is ended by CR LF; an empty text gives an empty text.
// `origin` names the file in the error raised for a plain line that is too long (with its
// 1-based line number); nothing is produced in that case.
QByteArray ScrambleBytes(const QByteArray& plain, const QString& origin);
QByteArray UnscrambleBytes(const QByteArray& scrambled);

// File forms of the above. A source that cannot be read raises IoError; a destination that
// cannot be written raises KalventoError "In <path> kann nicht geschrieben werden". The
// destination is replaced as a whole or not at all.
void ScrambleFile(const QString& source, const QString& destination);
void UnscrambleFile(const QString& source, const QString& destination);
