// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QStringList>

#include <vector>

// Reading the rows of a table straight from the pages of a damaged SQLite file, without its
// b-tree: every table leaf page that can be parsed gives its rows, whatever happened to the root
// page, the interior pages or the pages around it. One table per file is assumed (the tariff
// tables each have their own file); page 1 (the schema) and the free list are skipped.

struct SalvagedValue
{
    enum Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Null;
    qint64 integer = 0;
    double real = 0.0;
    QByteArray bytes; // Text as UTF-8, or the blob
};

struct SalvagedRow
{
    qint64 rowid = 0;
    std::vector<SalvagedValue> values; // in the stored column order; a shorter record ends early
};

// columnCount: how many columns the table's records hold at most; longer records are damage.
// Records whose header does not match their payload, cells pointing outside their page and
// overflow chains that break off are skipped one by one.
std::vector<SalvagedRow> SalvageRowsFromPages(const QByteArray& file, int columnCount);
