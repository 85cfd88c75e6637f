// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/CsvReader.h"

CsvReader::CsvReader(QByteArray data) : m_data(std::move(data))
{
    // A UTF-8 byte order mark is skipped by starting the read position past its three bytes; the
    // line count stays at 1.
    if (m_data.startsWith("\xEF\xBB\xBF"))
        m_pos = 3;
}

// A record ends at an unquoted LF, CR LF or the end of the data, so "a," at the end gives two
// cells, "a" and an empty one.
bool CsvReader::next(std::vector<Cell>& cells)
{
    cells.clear();
    const char* d = m_data.constData();
    const qsizetype n = m_data.size();

    // Skip blank lines between records.
    for (;;) {
        if (m_pos >= n)
            return false;
        // A lone CR does not count as blank; it ends the scan and later throws the CR error.
        if (d[m_pos] == '\n') {
            ++m_pos;
            ++m_line;
        } else if (d[m_pos] == '\r' && m_pos + 1 < n && d[m_pos + 1] == '\n') {
            m_pos += 2;
            ++m_line;
        } else {
            break;
        }
    }

    // Taken before any quoted line break below moves m_line on.
    m_recordLine = m_line;
    for (;;) {
        Cell cell;
        cell.line = m_line;
        const int index = static_cast<int>(cells.size());
        if (m_pos < n && d[m_pos] == '"') {
            ++m_pos;
            for (;;) {
                if (m_pos >= n)
                    throw SyntaxError{cell.line, index,
                                      QStringLiteral("Anführungszeichen nicht geschlossen")};
                const char c = d[m_pos];
                if (c == '"') {
                    // A doubled quote stands for one quote, so "a""b" gives a"b.
                    if (m_pos + 1 < n && d[m_pos + 1] == '"') {
                        cell.bytes += '"';
                        m_pos += 2;
                        continue;
                    }
                    ++m_pos;
                    break;
                }
                // Line breaks inside quotes stay in the cell as bytes, and counting them keeps
                // later line numbers right.
                if (c == '\n')
                    ++m_line;
                cell.bytes += c;
                ++m_pos;
            }
            // After the closing quote only a comma, a line end or the end of the data may follow.
            if (m_pos < n && d[m_pos] != ',' && d[m_pos] != '\n' && d[m_pos] != '\r')
                throw SyntaxError{m_line, index,
                                  QStringLiteral("Zeichen nach schließendem Anführungszeichen")};
        } else {
            const qsizetype start = m_pos;
            while (m_pos < n && d[m_pos] != ',' && d[m_pos] != '\n' && d[m_pos] != '\r') {
                if (d[m_pos] == '"')
                    throw SyntaxError{m_line, index,
                                      QStringLiteral("Anführungszeichen in ungequoteter Zelle")};
                ++m_pos;
            }
            cell.bytes = QByteArray(d + start, m_pos - start);
        }
        cells.push_back(std::move(cell));

        // Data that ends without a final line break still ends the record normally.
        if (m_pos >= n)
            return true;
        const char c = d[m_pos];
        if (c == ',') {
            ++m_pos;
            continue;
        }
        if (c == '\r') {
            if (m_pos + 1 >= n || d[m_pos + 1] != '\n')
                throw SyntaxError{m_line, -1, QStringLiteral("CR ohne folgendes LF")};
            ++m_pos;
        }
        ++m_pos; // the LF
        ++m_line;
        return true;
    }
}
