// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Helpers.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

// lastIndexOf gives a 0-based index or -1; adding 1 turns it into the 1-based position and leaves
// 0 for a missing c.
std::uint8_t RPos(QChar c, const QString& s)
{
    const qsizetype i = s.lastIndexOf(c);
    return i < 0 ? 0 : static_cast<std::uint8_t>(i + 1);
}

std::int32_t FileSizeOf(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 0;
    // Opened for reading and writing like the original untyped file, so a locked or read-only
    // file is reported, not silently measured.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw IoError(QStringLiteral("E/A-Fehler beim Öffnen von %1").arg(path));
    return static_cast<std::int32_t>(f.size());
}

// Example: "v2.1.7" loses its "v", the last dot is at index 3 with the one-character tail "7", and
// a "0" goes in after the dot. Without a dot, dot is -1 and the whole text counts as the tail, so
// "7" becomes "07".
QString NormalizeVersion(const QString& version)
{
    QString v = version;
    const qsizetype vpos = v.indexOf(u'v');
    if (vpos >= 0)
        v.remove(vpos, 1);
    const qsizetype dot = v.lastIndexOf(u'.');
    const qsizetype tailLen = v.size() - (dot + 1);
    if (tailLen == 1)
        v.insert(dot + 1, u'0');
    return v;
}

quint64 Fnv1a64(QByteArrayView bytes)
{
    // Starts from the FNV-1a 64-bit offset basis and multiplies by the FNV prime after each byte;
    // the multiplication wraps modulo 2^64.
    quint64 h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

void PrintOwnMemoryMap()
{
    if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
        char buffer[4096];
        // Copies in 4 KiB blocks until fread returns 0, at the end of the file or on an error.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, maps)) > 0;)
            std::fwrite(buffer, 1, n, stderr);
        std::fclose(maps);
    }
    // stderr is flushed even when the map could not be opened.
    std::fflush(stderr);
}

std::filesystem::path FsPath(const QString& path)
{
    // Going through UTF-16 keeps every character of the name.
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

namespace {

// Splits a word into pieces of at most width characters (see WrapText).
QStringList splitLongWord(QString word, qsizetype width)
{
    QStringList pieces;
    // Each round cuts at the last break point within width: after a '/' at i-1, or before a '[' or
    // '&' at i; with none, the cut is at width. Because i stays above 0, each piece holds at least
    // one character and the loop ends. Example: "abc/defgh" with width 5 gives "abc/" and "defgh".
    while (word.size() > width) {
        qsizetype cut = width;
        for (qsizetype i = width; i > 0; --i) {
            if (word[i - 1] == u'/' || word[i] == u'[' || word[i] == u'&') {
                cut = i;
                break;
            }
        }
        pieces.append(word.left(cut));
        word.remove(0, cut);
    }
    pieces.append(word);
    return pieces;
}

} // namespace

QStringList WrapText(const QString& text, qsizetype width)
{
    // A width below 1 counts as 1, so every piece holds at least one character.
    width = qMax<qsizetype>(width, 1);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Example with width 10: "ein" plus " kurzer" is exactly 10 and fits, but adding " Text"
        // would make 15, so the lines are "ein kurzer" and "Text".
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines.append(line);
            line.clear();
        }
        // A word longer than width starts its own line. All its pieces but the last become
        // finished lines, and the last stays open for the words that follow.
        if (line.isEmpty() && word.size() > width) {
            QStringList pieces = splitLongWord(word, width);
            line = pieces.takeLast();
            lines.append(pieces);
            continue;
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}
