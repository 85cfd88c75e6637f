// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/IniFile.h"

#include "core/Cp1252.h"
#include "core/Errors.h"
#include "core/Formats.h"

#include <QFile>
#include <limits>

namespace {

// Every line the class writes ends with this.
const QByteArray kCrLf("\r\n");

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whitespace-only lines count as blank; writeBytes places a new key before them.
bool isBlank(const QByteArray& text)
{
    return text.trimmed().isEmpty();
}

// One value must stay one line, whatever the caller hands in.
QByteArray oneLine(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

} // namespace

// Splits at each LF and keeps "\r\n" or "\n" as the line's end so toBytes can give it back; a CR
// not directly before an LF stays in the text. Text after the last LF becomes a line with an empty
// end. Text that ends in LF gives no trailing empty line, and empty bytes give no lines.
IniFile::IniFile(const QByteArray& bytes)
{
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) {
            m_lines.push_back(parseLine(bytes.mid(start), QByteArray()));
            break;
        }
        qsizetype end = lf;
        QByteArray ending("\n");
        if (end > start && bytes[end - 1] == '\r') {
            --end;
            ending = kCrLf;
        }
        m_lines.push_back(parseLine(bytes.mid(start, end - start), ending));
        start = lf + 1;
    }
}

// A missing file gives an empty IniFile. A failure during readAll shows only in error(), so that
// is checked after reading.
IniFile IniFile::load(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return IniFile();
    if (!file.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("E/A-Fehler beim Lesen von %1").arg(path));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw IoError(QStringLiteral("E/A-Fehler beim Lesen von %1").arg(path));
    return IniFile(bytes);
}

// Only kind, name and valueAt are derived; text and ending are kept as they came, which keeps
// toBytes byte-exact.
IniFile::Line IniFile::parseLine(QByteArray text, QByteArray ending)
{
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    const QByteArray trimmed = line.text.trimmed();
    // A line starting with '[' is never a key: without a ']' it stays Other even when it holds
    // '='. "[]" is a section with an empty name, and whatever follows the ']' is ignored.
    if (trimmed.startsWith('[')) {
        const qsizetype close = trimmed.indexOf(']');
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = FromCp1252(trimmed.mid(1, close - 1).trimmed());
        }
        return line;
    }
    if (trimmed.startsWith(';'))
        return line;
    // The first '=' splits the line, so "a=b=c" has the key "a" and the value "b=c". valueAt
    // points into the untrimmed text, so blanks after '=' stay in the line and are dropped only
    // when read.
    const qsizetype eq = line.text.indexOf('=');
    if (eq < 0)
        return line;
    const QByteArray key = line.text.left(eq).trimmed();
    if (key.isEmpty())
        return line;
    line.kind = Kind::Key;
    line.name = FromCp1252(key);
    line.valueAt = eq + 1;
    return line;
}

// Reserves the summed size once so the appends do not reallocate.
QByteArray IniFile::toBytes() const
{
    QByteArray out;
    qsizetype size = 0;
    for (const Line& l : m_lines)
        size += l.text.size() + l.ending.size();
    out.reserve(size);
    for (const Line& l : m_lines) {
        out += l.text;
        out += l.ending;
    }
    return out;
}

qsizetype IniFile::findSection(const QString& section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            return static_cast<qsizetype>(i);
    }
    return -1;
}

// A section reaches up to the next section line or the end of the text. Duplicate sections are
// therefore separate ranges, and only the first one is ever searched.
qsizetype IniFile::sectionEnd(qsizetype sectionLine) const
{
    qsizetype i = sectionLine + 1;
    while (i < static_cast<qsizetype>(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

// Lines before the first section belong to no section and never match.
qsizetype IniFile::findKey(qsizetype sectionLine, const QString& key) const
{
    const qsizetype end = sectionEnd(sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

// Names compare without regard to case, so "[Main]" followed by "[MAIN]" gives one entry, spelled
// "Main".
QStringList IniFile::sections() const
{
    QStringList out;
    for (const Line& l : m_lines) {
        if (l.kind != Kind::Section)
            continue;
        if (!out.contains(l.name, Qt::CaseInsensitive))
            out.append(l.name);
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const qsizetype s = findSection(section);
    if (s < 0)
        return out;
    const qsizetype end = sectionEnd(s);
    for (qsizetype i = s + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && !out.contains(m_lines[i].name, Qt::CaseInsensitive))
            out.append(m_lines[i].name);
    }
    return out;
}

bool IniFile::hasSection(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::hasKey(const QString& section, const QString& key) const
{
    const qsizetype s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

std::optional<QByteArray> IniFile::valueBytes(const QString& section, const QString& key) const
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const qsizetype k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    const Line& l = m_lines[k];
    // The value is cut only when read as a text or a number, not here.
    return l.text.mid(l.valueAt).trimmed();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    const auto v = valueBytes(section, key);
    if (!v)
        return fallback;
    // The cut counts bytes; Windows-1252 has one byte per character, so it is also 2047
    // characters.
    return FromCp1252(v->left(kMaxTextLength));
}

std::optional<std::int32_t> IniFile::parseInteger(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    QByteArray hex;
    if (t.startsWith('$'))
        hex = t.mid(1);
    else if (t.startsWith("0x") || t.startsWith("0X"))
        hex = t.mid(2);
    // Hex digits may be of either case; any other character, a sign included, makes the text
    // unreadable.
    if (!hex.isNull()) {
        // Up to 32 bits; larger hexadecimal numbers wrap into the signed range ("$FFFFFFFF" is -1).
        if (hex.isEmpty() || hex.size() > 8)
            return std::nullopt;
        quint32 v = 0;
        for (char c : hex) {
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<quint32>(d);
        }
        return static_cast<std::int32_t>(v);
    }
    // Decimal: one optional sign, then only digits, so "1.5", "1e3", "+" and "12abc" are refused.
    // The range check comes after toLongLong, so "2147483648" parses but lies above the 32-bit
    // maximum and gives nullopt.
    const qsizetype digitsAt = (t.startsWith('+') || t.startsWith('-')) ? 1 : 0;
    if (t.size() == digitsAt)
        return std::nullopt;
    for (qsizetype i = digitsAt; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::int32_t IniFile::readInteger(const QString& section, const QString& key, std::int32_t fallback) const
{
    const auto v = valueBytes(section, key);
    if (!v)
        return fallback;
    return parseInteger(v->left(kMaxTextLength)).value_or(fallback);
}

// The fallback passes through readInteger as 1 or 0. A readable value other than 0, such as "2" or
// "-1", is true, and "ja" gives the fallback.
bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const
{
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

QDateTime IniFile::readDateTime(const QString& section, const QString& key, const QDateTime& fallback) const
{
    const auto v = valueBytes(section, key);
    if (!v || v->isEmpty())
        return fallback;
    return ParseDateTime(FromCp1252(v->left(kMaxTextLength))).value_or(fallback);
}

// The new text is parsed like a loaded line, so an inserted section or key is found by later
// lookups.
void IniFile::insertLine(qsizetype at, const QByteArray& text)
{
    // A last line without its end gets one, or the new line would run on from it.
    if (at > 0 && m_lines[at - 1].ending.isEmpty())
        m_lines[at - 1].ending = kCrLf;
    m_lines.insert(m_lines.begin() + at, parseLine(text, kCrLf));
}

void IniFile::writeBytes(const QString& section, const QString& key, const QByteArray& value)
{
    const QByteArray v = oneLine(value);
    const qsizetype s = findSection(section);
    // A missing section goes at the end with its key directly below it; insertLine first gives the
    // former last line its line end.
    if (s < 0) {
        const qsizetype end = static_cast<qsizetype>(m_lines.size());
        insertLine(end, '[' + ToCp1252(section) + ']');
        insertLine(end + 1, ToCp1252(key) + '=' + v);
        return;
    }
    const qsizetype k = findKey(s, key);
    if (k >= 0) {
        // The key keeps its spelling and position; only what follows "=" changes.
        Line& l = m_lines[k];
        // left(valueAt) keeps the key, its blanks and the "=". An "\n" end becomes CR LF like
        // every written line, while a last line without an end stays without one.
        l.text = l.text.left(l.valueAt) + v;
        if (l.ending == "\n")
            l.ending = kCrLf;
        return;
    }
    // A new key goes before the section's trailing blank lines, so a blank separator before the
    // next section stays in place; the loop never moves past the section line itself.
    qsizetype at = sectionEnd(s);
    while (at - 1 > s && isBlank(m_lines[at - 1].text))
        --at;
    insertLine(at, ToCp1252(key) + '=' + v);
}

// Characters that Windows-1252 lacks are written as '?'.
void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    writeBytes(section, key, ToCp1252(value));
}

void IniFile::writeInteger(const QString& section, const QString& key, std::int64_t value)
{
    writeBytes(section, key, QByteArray::number(static_cast<qlonglong>(value)));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeBytes(section, key, value ? QByteArray("1") : QByteArray("0"));
}

void IniFile::writeDateTime(const QString& section, const QString& key, const QDateTime& value)
{
    // Written as "dd.mm.yy hh:mm:ss", the form that readDateTime reads back.
    writeBytes(section, key, ToCp1252(FormatDateTime(value)));
}

// Only the first section of that name is removed; a later one of the same name then becomes the
// one found.
void IniFile::eraseSection(const QString& section)
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return;
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
}

// Only the first matching key in the first section of that name is removed; a later duplicate key
// then becomes the one read.
void IniFile::eraseKey(const QString& section, const QString& key)
{
    const qsizetype s = findSection(section);
    if (s < 0)
        return;
    const qsizetype k = findKey(s, key);
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}
