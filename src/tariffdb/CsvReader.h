// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// Reads comma-separated records from UTF-8 bytes: an optional byte order mark, quoting by
// doubled quotes (quoted cells may hold commas, quotes and line breaks), records ending in
// LF or CR LF. Cells come back as raw bytes; decoding and typing is the caller's. Lines
// that are completely empty are skipped, so a trailing blank line does no harm.
class CsvReader
{
public:
    // A malformed record. cell is the 0-based cell index, or -1 when no cell is to blame.
    struct SyntaxError
    {
        int line;
        int cell;
        QString reason;
    };

    struct Cell
    {
        QByteArray bytes;
        int line = 0; // 1-based line on which the cell begins
    };

    explicit CsvReader(QByteArray data);

    // Reads the next record into cells; false at the end of the data. Throws SyntaxError.
    bool next(std::vector<Cell>& cells);
    // 1-based line on which the record last returned by next() begins.
    int recordLine() const { return m_recordLine; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_recordLine = 0;
};
