// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// An INI text held in memory as Windows-1252 bytes: "[Section]" lines and "Key=Value" lines.
//
// Byte-exact: toBytes() gives back exactly the bytes it was built from as long as nothing was
// written; a write touches only the line it replaces or inserts, and every line written gets
// CR LF. Section and key names match without regard to case; the first of several equal names
// wins. Lines before the first section, comment lines (";") and lines without "=" are kept but
// never match.
//
// Reading follows the rules of the program's settings files: a text is the value without
// surrounding blanks, at most 2047 characters; an integer is decimal with optional sign, or
// hexadecimal after "0x", "0X" or "$"; a boolean is an integer, 0 false and anything else
// true; a date-time is "dd.mm.yy hh:mm:ss". A missing key, and for numbers and date-times an
// empty or unreadable value, gives the caller's default.
class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const QByteArray& bytes);

    // Reads the file; a file that does not exist reads as an empty text. A file that exists
    // but cannot be read raises IoError.
    static IniFile load(const QString& path);

    QByteArray toBytes() const;
    bool isEmpty() const { return m_lines.empty(); }

    // Section names in file order (each name once, spelled as its first occurrence).
    QStringList sections() const;
    // Key names of the first section of that name, in file order, each once.
    QStringList keys(const QString& section) const;
    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;

    // The raw value bytes (blanks removed, not cut); nullopt when the key is missing.
    std::optional<QByteArray> valueBytes(const QString& section, const QString& key) const;

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t fallback) const;
    bool readBool(const QString& section, const QString& key, bool fallback) const;
    QDateTime readDateTime(const QString& section, const QString& key, const QDateTime& fallback) const;

    // Replaces the value of an existing key in place; adds a new key after the last non-blank
    // line of its section; adds a missing section, with the key, at the end of the text.
    // Line breaks inside the value become blanks, so one value always stays one line.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeBytes(const QString& section, const QString& key, const QByteArray& value);
    void writeInteger(const QString& section, const QString& key, std::int64_t value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeDateTime(const QString& section, const QString& key, const QDateTime& value);

    // Removes the section line and every line up to the next section (first occurrence only).
    void eraseSection(const QString& section);
    void eraseKey(const QString& section, const QString& key);

    // Parses a number by the integer rule above; nullopt when the text is not one.
    static std::optional<std::int32_t> parseInteger(const QByteArray& text);

    static constexpr int kMaxTextLength = 2047;

private:
    enum class Kind { Other, Section, Key };
    struct Line
    {
        QByteArray text;   // the line without its end
        QByteArray ending; // "\r\n", "\n" or "" (last line without an end)
        Kind kind = Kind::Other;
        QString name;          // section or key name, blanks removed
        qsizetype valueAt = 0; // key lines: index of the first byte after "="
    };

    static Line parseLine(QByteArray text, QByteArray ending);
    // Index of the first section line of that name, or -1.
    qsizetype findSection(const QString& section) const;
    // Index one past the last line that belongs to the section starting at sectionLine.
    qsizetype sectionEnd(qsizetype sectionLine) const;
    qsizetype findKey(qsizetype sectionLine, const QString& key) const;
    void insertLine(qsizetype at, const QByteArray& text);

    std::vector<Line> m_lines;
};
